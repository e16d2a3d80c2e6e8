// minaseru-testsite: the loopback test site on its own.
//   minaseru-testsite [--port N] [--https-port N --cert FILE --key FILE] [--demo]
//   minaseru-testsite --print-demo-sql
//   minaseru-testsite --relay-to PORT [--rtt-ms 40] [--port N]
// Serves the download handlers on 127.0.0.1 and prints every request. With
// --demo it serves the demo data set instead (the Sagawa pages only when
// HTTPS is on); --print-demo-sql prints the demo's localities as SQL for the
// area database and exits. --relay-to runs only a relay to 127.0.0.1:PORT
// that adds the round trip of a distant link (see DelayProxy.h).

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "testsite/DelayProxy.h"
#include "testsite/DemoSite.h"
#include "testsite/TestSite.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int httpsPort = -1;
  std::string cert;
  std::string key;
  bool demo = false;
  bool printDemoSql = false;
  int relayTo = 0;
  int roundTripMs = 40;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      port = std::stoi(argv[++i]);
    } else if (arg == "--https-port" && hasValue) {
      httpsPort = std::stoi(argv[++i]);
    } else if (arg == "--cert" && hasValue) {
      cert = argv[++i];
    } else if (arg == "--key" && hasValue) {
      key = argv[++i];
    } else if (arg == "--demo") {
      demo = true;
    } else if (arg == "--print-demo-sql") {
      printDemoSql = true;
    } else if (arg == "--relay-to" && hasValue) {
      relayTo = std::stoi(argv[++i]);
    } else if (arg == "--rtt-ms" && hasValue) {
      roundTripMs = std::stoi(argv[++i]);
    } else {
      std::cerr << "usage: minaseru-testsite [--port N] [--https-port N --cert FILE --key FILE] [--demo]\n"
                   "       minaseru-testsite --print-demo-sql\n"
                   "       minaseru-testsite --relay-to PORT [--rtt-ms 40] [--port N]\n";
      return 2;
    }
  }

  if (printDemoSql) {
    std::cout << DemoLocalitiesSql() << std::flush;
    return 0;
  }
  if (httpsPort >= 0 && (cert.empty() || key.empty())) {
    std::cerr << "minaseru-testsite: --https-port needs --cert and --key\n";
    return 2;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  if (relayTo > 0) {
    TDelayProxy relay(relayTo, std::chrono::milliseconds(roundTripMs), port);
    std::cout << "relay 127.0.0.1:" << relay.Port() << " -> 127.0.0.1:" << relayTo << " (+" << roundTripMs
              << " ms round trip)" << std::endl;
    while (g_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  }

  TTestSite http;
  std::unique_ptr<TTestSite> https;
  if (httpsPort >= 0) https = std::make_unique<TTestSite>(cert, key);
  // Without HTTPS the demo's Sagawa pages go to a site that never starts.
  TTestSite unservedHttps;
  if (demo) {
    AddDemoSite(http, https ? *https : unservedHttps);
  } else {
    AddFetchHandlers(http);
    if (https) AddFetchHandlers(*https);
  }

  http.Start(port);
  std::cout << "http  127.0.0.1:" << http.Port() << std::endl;
  if (https) {
    https->Start(httpsPort);
    std::cout << "https 127.0.0.1:" << https->Port() << std::endl;
  }

  std::size_t shown = 0;
  while (g_stop == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto requests = http.Requests();
    for (; shown < requests.size(); ++shown) {
      std::cout << requests[shown].Method << ' ' << requests[shown].Target << std::endl;
    }
  }
  return 0;
}
