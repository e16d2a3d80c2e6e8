#pragma once

// A small web server on 127.0.0.1 for the tests and the demo: plain HTTP or
// HTTPS, a port picked by the system, and a record of every request so that
// tests can check exactly what was sent. It links nothing of the product.
//
// Two libraries implement this header. minaseru_testsite runs the site in
// this process. minaseru_testsite_control (which defines
// MINASERU_TESTSITE_CONTROL) is for programs that cannot run a server, the
// Windows test programs under Wine: there a TTestSite stands for one of the
// two sites of a `minaseru-testsite --control` process, and every call goes
// through that process's control server (see ControlProtocol.h). This header
// needs nothing but the standard library either way.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsite/RecordedRequest.h"

#ifndef MINASERU_TESTSITE_CONTROL

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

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
  // Hands each request to see as it arrives (before its body is read), one
  // at a time, instead of recording it: a site that serves for hours keeps
  // no record that grows. Set before Start().
  void SeeRequestsInstead(std::function<void(const TRecordedRequest&)> see) { seeInstead_ = std::move(see); }

  // Serves body for a GET whose target (path and query) is exactly target;
  // these pages take precedence over the handlers.
  void SetPage(const std::string& target, std::string body, std::string contentType = "text/html");
  // The page at target sets cookie ("name=value") for the whole site.
  void SetPageCookie(const std::string& target, const std::string& cookie);
  // Serves body instead of the page at target to a request that sends cookie.
  void SetPageForCookie(const std::string& target, const std::string& cookie, std::string body);
  // Serves the page at target (its body, empty unless set) with an HTTP
  // status other than 200: a rate limit's 503, a 404 with a page of text.
  void SetPageStatus(const std::string& target, int status);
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
  // Gives the recorded request its body, once it has been read (mutex_ held).
  void RecordBodyLocked(const httplib::Request& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<TRecordedRequest> requests_;
  std::function<void(const TRecordedRequest&)> seeInstead_;
  struct TPage {
    std::string Body;
    std::string ContentType = "text/html";
    std::string SetsCookie;
    std::map<std::string, std::string> BodyForCookie;
    int Status = 200;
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

// A self-signed certificate for 127.0.0.1 and localhost, made with the
// openssl command in folder; throws when openssl fails.
struct TTestCertificate {
  std::string CertFile;
  std::string KeyFile;
};
TTestCertificate MakeTestCertificate(const std::string& folder);

// The handlers of the download tests (bodies of given sizes, zero bytes,
// errors, redirects, a stalled, a dripping and a dropped body, a compressed
// body, an echo of a POST, cookies, bodies too large to keep).
void AddFetchHandlers(TTestSite& site);

#else

// Where the control server listens; set before the first call on a site or
// to Utf8ToCharset.
void SetTestSiteControlPort(int port);

// One site of the controlled process. The methods do what those of the
// in-process site above do; they throw std::runtime_error when the control
// server cannot be reached or refuses.
class TTestSite {
 public:
  // The site called name ("http" or "https") that serves on port.
  TTestSite(std::string name, int port);
  TTestSite(const TTestSite&) = delete;
  TTestSite& operator=(const TTestSite&) = delete;

  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  std::vector<TRecordedRequest> Requests() const;
  void ClearRequests();
  std::vector<std::string> Targets() const;
  std::size_t Connections() const;

  void SetPage(const std::string& target, std::string body, std::string contentType = "text/html");
  void SetPageCookie(const std::string& target, const std::string& cookie);
  void SetPageForCookie(const std::string& target, const std::string& cookie, std::string body);
  void SetPageStatus(const std::string& target, int status);
  void SetFormAnswer(const std::string& path, std::map<std::string, std::string> fields, std::string body,
                     std::string contentType = "application/json");
  void ClearPages();

 private:
  std::string name_;
  int port_;
};

#endif

// utf8 in another character set ("EUC-JP", "CP932"); throws when a
// character has no form there. With the control library the site's process
// converts, so pages come out byte for byte as they do on Linux.
std::string Utf8ToCharset(const std::string& utf8, const char* charset);
