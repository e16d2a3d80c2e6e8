#pragma once

// A small web server on 127.0.0.1 for the tests and the demo: plain HTTP or
// HTTPS, a port picked by the system, and a record of every request so that
// tests can check exactly what was sent. It links nothing of the product.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

struct TRecordedRequest {
  std::string Method;
  std::string Target;   // path and query as sent
  std::string Version;  // "HTTP/1.1"
  httplib::Headers Headers;
  std::string Body;
  int RemotePort = 0;        // the client's end of the connection
  const void* Id = nullptr;  // the server's request object until the body is in

  // The value of a header ("" when absent) and how often it was sent.
  std::string Header(const std::string& name) const;
  std::size_t HeaderCount(const std::string& name) const;
};

class TTestSite {
 public:
  // Plain HTTP.
  TTestSite();
  // HTTPS with a certificate and its key (PEM files).
  TTestSite(const std::string& certFile, const std::string& keyFile);
  ~TTestSite();
  TTestSite(const TTestSite&) = delete;
  TTestSite& operator=(const TTestSite&) = delete;

  // Where handlers are added; add them before Start().
  httplib::Server& Server() { return *server_; }

  // Listens on 127.0.0.1:port (0: any free port) and serves in the background.
  void Start(int port = 0);
  void Stop();

  int Port() const { return port_; }
  // "127.0.0.1:<port>", the form the site settings take.
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  std::vector<TRecordedRequest> Requests() const;
  void ClearRequests();
  // The targets (path and query) requested so far, in order.
  std::vector<std::string> Targets() const;
  // How many connections the requests so far came over.
  std::size_t Connections() const;

  // Serves body for a GET whose target (path and query) is exactly target;
  // these pages take precedence over the handlers.
  void SetPage(const std::string& target, std::string body, std::string contentType = "text/html");
  // The page at target sets cookie ("name=value") for the whole site.
  void SetPageCookie(const std::string& target, const std::string& cookie);
  // Serves body instead of the page at target to a request that sends cookie.
  void SetPageForCookie(const std::string& target, const std::string& cookie, std::string body);
  // Answers a form POST to path whose fields (decoded) include all of
  // `fields`; the latest answer set wins. A POST that no answer matches is
  // echoed back as [{"posted":"<body>"}].
  void SetFormAnswer(const std::string& path, std::map<std::string, std::string> fields, std::string body,
                     std::string contentType = "application/json");
  // Forgets the pages, their cookies and the form answers.
  void ClearPages();

  // True once Stop() has begun; handlers that hold a connection open end then.
  bool Stopping() const { return stopping_; }

 private:
  void Record(const httplib::Request& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<TRecordedRequest> requests_;
  struct TPage {
    std::string Body;
    std::string ContentType = "text/html";
    std::string SetsCookie;
    std::map<std::string, std::string> BodyForCookie;
  };
  std::map<std::string, TPage> pages_;  // by target
  struct TFormAnswer {
    std::string Path;
    std::map<std::string, std::string> Fields;
    std::string Body;
    std::string ContentType;
  };
  std::vector<TFormAnswer> formAnswers_;
};

// utf8 in another character set ("EUC-JP", "CP932"); throws when a
// character has no form there.
std::string Utf8ToCharset(const std::string& utf8, const char* charset);

// A self-signed certificate for 127.0.0.1 and localhost, made with the
// openssl command in folder; throws when openssl fails.
struct TTestCertificate {
  std::string CertFile;
  std::string KeyFile;
};
TTestCertificate MakeTestCertificate(const std::string& folder);

// The handlers of the download tests (bodies of given sizes, zero bytes,
// errors, redirects, a stalled and a dropped body, a compressed body, an
// echo of a POST, cookies, bodies too large to keep).
void AddFetchHandlers(TTestSite& site);
