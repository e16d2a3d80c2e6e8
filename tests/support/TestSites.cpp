#include "tests/support/TestSites.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// wincrypt.h after winsock2.h (which brings windows.h).
#include <wincrypt.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#ifdef MINASERU_TESTSITE_CONTROL
#include "testsite/ControlProtocol.h"
#endif

namespace {

struct TSites {
  std::filesystem::path folder;  // made for this program; empty with the controlled sites
  std::string certFile;
  std::unique_ptr<TTestSite> http;
  std::unique_ptr<TTestSite> https;
  int untrustedPort = 0;
  std::unique_ptr<TTestSite> untrusted;  // in this process only
};

TSites* g_sites = nullptr;

void Unsetenv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

#ifdef _WIN32
// WinINet trusts what the system's store trusts: the test certificate goes
// into the user's root store of the Wine prefix the tests run in.
void TrustCertificate(const std::string& pemFile) {
  std::FILE* file = std::fopen(pemFile.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot read " + pemFile);
  std::string pem;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) pem.append(buffer, n);
  std::fclose(file);
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    throw std::runtime_error("not a PEM certificate: " + pemFile);
  }
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size, nullptr,
                       nullptr);
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  const bool added = store != nullptr && CertAddEncodedCertificateToStore(
                                             store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (store != nullptr) CertCloseStore(store, 0);
  if (!added) throw std::runtime_error("cannot add the test certificate to the root store");
}
#endif

#ifdef MINASERU_TESTSITE_CONTROL

// The sites of the minaseru-testsite --control process that the test's
// fixture started; the ports file it wrote is named by
// MINASERU_TESTSITE_PORTS. Another program may have used them just before,
// so they start without pages and requests.
void StartSites(TSites& sites) {
  const char* portsFile = std::getenv(kTestSitePortsVariable);
  if (portsFile == nullptr || *portsFile == '\0') {
    throw std::runtime_error(std::string(kTestSitePortsVariable) +
                             " names no ports file; ctest sets it and starts the sites (fixture testsite)");
  }
  const TPortsFile ports = ReadPortsFile(portsFile);
  SetTestSiteControlPort(ports.ControlPort);
  sites.certFile = ports.CertFile;
  sites.untrustedPort = ports.UntrustedPort;
#ifdef _WIN32
  TrustCertificate(sites.certFile);
#endif
  sites.http = std::make_unique<TTestSite>("http", ports.HttpPort);
  sites.https = std::make_unique<TTestSite>("https", ports.HttpsPort);
  for (TTestSite* site : {sites.http.get(), sites.https.get()}) {
    site->ClearPages();
    site->ClearRequests();
  }
}

#else

// Sites of this program's own, with a certificate made for them.
void StartSites(TSites& sites) {
  std::random_device rd;
  sites.folder = std::filesystem::temp_directory_path() / ("minaseru-sites-" + std::to_string(rd()));
  const TTestCertificate certificate = MakeTestCertificate(sites.folder.string());
  const TTestCertificate untrusted = MakeTestCertificate((sites.folder / "untrusted").string());
  sites.certFile = certificate.CertFile;
  sites.http = std::make_unique<TTestSite>();
  sites.https = std::make_unique<TTestSite>(certificate.CertFile, certificate.KeyFile);
  sites.untrusted = std::make_unique<TTestSite>(untrusted.CertFile, untrusted.KeyFile);
  for (TTestSite* site : {sites.http.get(), sites.https.get(), sites.untrusted.get()}) {
    AddFetchHandlers(*site);
    site->Start();
  }
  sites.untrustedPort = sites.untrusted->Port();
}

#endif

class TTestSitesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Tests never go through a proxy unless they set one themselves.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      Unsetenv(name);
    }
    g_sites = new TSites;
    StartSites(*g_sites);
  }
  void TearDown() override {
    if (g_sites == nullptr) return;
    if (!g_sites->folder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(g_sites->folder, ec);
    }
    delete g_sites;
    g_sites = nullptr;
  }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TTestSitesEnvironment);

}  // namespace

TTestSite& HttpSite() { return *g_sites->http; }
TTestSite& HttpsSite() { return *g_sites->https; }
const std::string& HttpsCertificateFile() { return g_sites->certFile; }
std::string UntrustedHttpsHostPort() { return "127.0.0.1:" + std::to_string(g_sites->untrustedPort); }

int ClosedPort() {
#ifdef _WIN32
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
#else
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
#ifdef _WIN32
  ::closesocket(s);
  ::WSACleanup();
#else
  ::close(s);
#endif
  return ntohs(address.sin_port);
}
