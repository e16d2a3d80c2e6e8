// minaseru-testsite: the loopback test site on its own.
//   minaseru-testsite [--port N] [--https-port N --cert FILE --key FILE] [--demo]
//   minaseru-testsite --relay-to PORT [--rtt-ms 40] [--port N]
//   minaseru-testsite --control PORTS_FILE
// Serves the download handlers on 127.0.0.1 and prints every request of the
// HTTP site as it comes (none is kept, so a long run costs nothing more).
// With --demo it serves the demo data set instead (the Sagawa pages only
// when HTTPS is on). --relay-to runs only a relay to 127.0.0.1:PORT
// that adds the round trip of a distant link (see DelayProxy.h).
// --control serves the download handlers over HTTP and over HTTPS (with a
// certificate it makes) for test programs in other processes, which set
// pages and read requests through a control server (see ControlServer.h);
// once all three listen it writes their ports and the certificate's path to
// PORTS_FILE, and it removes the file when it stops.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <httplib.h>

#include "testsite/ControlProtocol.h"
#include "testsite/ControlServer.h"
#include "testsite/DelayProxy.h"
#include "testsite/DemoSite.h"
#include "testsite/TestSite.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// The sites of --control until a client or a signal stops them.
int RunControlled(const std::filesystem::path& portsFile) {
  // A client that hangs up mid-answer must not end the sites of every test
  // program after it; TLS writes to the socket without MSG_NOSIGNAL.
  std::signal(SIGPIPE, SIG_IGN);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("minaseru-testsite-" + std::to_string(::getpid()));
  const TTestCertificate certificate = MakeTestCertificate(folder.string());
  const TTestCertificate untrustedCertificate = MakeTestCertificate((folder / "untrusted").string());
  TTestSite http;
  TTestSite https(certificate.CertFile, certificate.KeyFile);
  TTestSite untrusted(untrustedCertificate.CertFile, untrustedCertificate.KeyFile);
  for (TTestSite* site : {&http, &https, &untrusted}) {
    AddFetchHandlers(*site);
    // These sites outlive their clients, and a stalled body keeps a thread
    // after the client has gone: more threads than the library's eight.
    site->Server().new_task_queue = [] { return new httplib::ThreadPool(32); };
    site->Start();
  }
  TControlServer control(http, https);
  WritePortsFile(portsFile,
                 {control.Port(), http.Port(), https.Port(), certificate.CertFile, untrusted.Port(), ::getpid()});
  std::cout << "control 127.0.0.1:" << control.Port() << ", http 127.0.0.1:" << http.Port()
            << ", https 127.0.0.1:" << https.Port() << std::endl;
  while (g_stop == 0 && !control.StopAsked()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::error_code ec;
  std::filesystem::remove(portsFile, ec);
  std::filesystem::remove_all(folder, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int httpsPort = -1;
  std::string cert;
  std::string key;
  bool demo = false;
  int relayTo = 0;
  int roundTripMs = 40;
  std::string portsFile;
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
    } else if (arg == "--relay-to" && hasValue) {
      relayTo = std::stoi(argv[++i]);
    } else if (arg == "--rtt-ms" && hasValue) {
      roundTripMs = std::stoi(argv[++i]);
    } else if (arg == "--control" && hasValue) {
      portsFile = argv[++i];
    } else {
      std::cerr << "usage: minaseru-testsite [--port N] [--https-port N --cert FILE --key FILE] [--demo]\n"
                   "       minaseru-testsite --relay-to PORT [--rtt-ms 40] [--port N]\n"
                   "       minaseru-testsite --control PORTS_FILE\n";
      return 2;
    }
  }

  if (httpsPort >= 0 && (cert.empty() || key.empty())) {
    std::cerr << "minaseru-testsite: --https-port needs --cert and --key\n";
    return 2;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  if (!portsFile.empty()) return RunControlled(portsFile);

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

  // The requests are printed as they come, and not kept: the site may serve
  // a long benchmark or a day of demos.
  http.SeeRequestsInstead(
      [](const TRecordedRequest& request) { std::cout << request.Method << ' ' << request.Target << std::endl; });
  if (https) https->SeeRequestsInstead([](const TRecordedRequest&) {});
  http.Start(port);
  std::cout << "http  127.0.0.1:" << http.Port() << std::endl;
  if (https) {
    https->Start(httpsPort);
    std::cout << "https 127.0.0.1:" << https->Port() << std::endl;
  }

  while (g_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
