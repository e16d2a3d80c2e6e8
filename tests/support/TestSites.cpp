#include "tests/support/TestSites.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

namespace {

struct TSites {
  std::filesystem::path folder;
  TTestCertificate certificate;
  std::unique_ptr<TTestSite> http;
  std::unique_ptr<TTestSite> https;
};

TSites* g_sites = nullptr;

class TTestSitesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Tests never go through a proxy unless they set one themselves.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    std::random_device rd;
    g_sites = new TSites;
    g_sites->folder = std::filesystem::temp_directory_path() / ("minaseru-sites-" + std::to_string(rd()));
    g_sites->certificate = MakeTestCertificate(g_sites->folder.string());
    g_sites->http = std::make_unique<TTestSite>();
    g_sites->https = std::make_unique<TTestSite>(g_sites->certificate.CertFile, g_sites->certificate.KeyFile);
    for (TTestSite* site : {g_sites->http.get(), g_sites->https.get()}) AddFetchHandlers(*site);
    g_sites->http->Start();
    g_sites->https->Start();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(g_sites->folder, ec);
    delete g_sites;
    g_sites = nullptr;
  }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TTestSitesEnvironment);

}  // namespace

TTestSite& HttpSite() { return *g_sites->http; }
TTestSite& HttpsSite() { return *g_sites->https; }
const std::string& HttpsCertificateFile() { return g_sites->certificate.CertFile; }

int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}
