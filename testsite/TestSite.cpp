#include "testsite/TestSite.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include <httplib.h>
#include <iconv.h>

namespace {

// Like the web servers of real sites, the test site sends each write at
// once rather than holding small ones back for an acknowledgement, and keeps
// a connection open for many requests (the library's default is five).
void ConfigureLikeARealSite(httplib::Server& server) {
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000);
}

}  // namespace

TTestSite::TTestSite() : server_(std::make_unique<httplib::Server>()) { ConfigureLikeARealSite(*server_); }

TTestSite::TTestSite(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())) {
  if (!server_->is_valid()) throw std::runtime_error("test site: cannot load " + certFile);
  ConfigureLikeARealSite(*server_);
}

TTestSite::~TTestSite() { Stop(); }

void TTestSite::Start(int port) {
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    Record(request);
    if (request.method == "GET") {
      std::lock_guard lock(mutex_);
      const auto page = pages_.find(request.target);
      if (page != pages_.end()) {
        const TPage& p = page->second;
        std::string body = p.Body;
        const std::string sent = "; " + request.get_header_value("Cookie") + ";";
        for (const auto& [cookie, cookieBody] : p.BodyForCookie) {
          if (sent.find("; " + cookie + ";") != std::string::npos) body = cookieBody;
        }
        if (!p.SetsCookie.empty()) response.set_header("Set-Cookie", p.SetsCookie + "; Path=/");
        response.status = p.Status;
        response.set_content(body, p.ContentType);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // The body is recorded before the answer goes out: the logger runs
    // after it, and a test may look at the request as soon as it has the
    // answer.
    RecordBodyLocked(request);
    for (auto it = formAnswers_.rbegin(); it != formAnswers_.rend(); ++it) {
      bool matches = it->Path == request.path;
      for (const auto& [name, value] : it->Fields) {
        matches = matches && request.has_param(name.c_str()) && request.get_param_value(name.c_str()) == value;
      }
      if (matches) {
        response.set_content(it->Body, it->ContentType);
        return;
      }
    }
    response.set_content("[{\"posted\":\"" + request.body + "\"}]", "application/json");
  });
  // The body is read after routing; the logger sees the finished request.
  server_->set_logger([this](const httplib::Request& request, const httplib::Response&) {
    std::lock_guard lock(mutex_);
    RecordBodyLocked(request);
  });
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) throw std::runtime_error("test site: cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("test site: did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TTestSite::Stop() {
  stopping_ = true;
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void TTestSite::RecordBodyLocked(const httplib::Request& request) {
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if (it->Id == &request) {
      it->Body = request.body;
      it->Id = nullptr;
      return;
    }
  }
}

void TTestSite::Record(const httplib::Request& request) {
  TRecordedRequest recorded{
      request.method, request.target,      request.version, THeaders(request.headers.begin(), request.headers.end()),
      request.body,   request.remote_port, &request};
  std::lock_guard lock(mutex_);
  if (seeInstead_) {
    seeInstead_(recorded);
    return;
  }
  requests_.push_back(std::move(recorded));
}

std::vector<TRecordedRequest> TTestSite::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TTestSite::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::vector<std::string> TTestSite::Targets() const { return TargetsOf(Requests()); }

std::size_t TTestSite::Connections() const { return ConnectionsOf(Requests()); }

void TTestSite::SetPage(const std::string& target, std::string body, std::string contentType) {
  std::lock_guard lock(mutex_);
  TPage& page = pages_[target];
  page.Body = std::move(body);
  page.ContentType = std::move(contentType);
}

void TTestSite::SetPageCookie(const std::string& target, const std::string& cookie) {
  std::lock_guard lock(mutex_);
  pages_[target].SetsCookie = cookie;
}

void TTestSite::SetPageForCookie(const std::string& target, const std::string& cookie, std::string body) {
  std::lock_guard lock(mutex_);
  pages_[target].BodyForCookie[cookie] = std::move(body);
}

void TTestSite::SetPageStatus(const std::string& target, int status) {
  std::lock_guard lock(mutex_);
  pages_[target].Status = status;
}

void TTestSite::SetFormAnswer(const std::string& path, std::map<std::string, std::string> fields, std::string body,
                              std::string contentType) {
  std::lock_guard lock(mutex_);
  formAnswers_.push_back({path, std::move(fields), std::move(body), std::move(contentType)});
}

void TTestSite::ClearPages() {
  std::lock_guard lock(mutex_);
  pages_.clear();
  formAnswers_.clear();
}

std::string Utf8ToCharset(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no converter for ") + charset);
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) {
    throw std::runtime_error("cannot convert to " + std::string(charset) + ": " + utf8.substr(0, 80));
  }
  out.resize(out.size() - outLeft);
  return out;
}

TTestCertificate MakeTestCertificate(const std::string& folder) {
  std::filesystem::create_directories(folder);
  TTestCertificate certificate{folder + "/cert.pem", folder + "/key.pem"};
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 2 -subj /CN=127.0.0.1"
      // Wine matches the host against the certificate's DNS names only, so
      // the address is written as one too.
      " -addext subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost -keyout '" +
      certificate.KeyFile + "' -out '" + certificate.CertFile + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("test site: openssl could not make a certificate");
  return certificate;
}

void AddFetchHandlers(TTestSite& site) {
  httplib::Server& server = site.Server();

  // /bytes/N: N bytes of a repeating pattern.
  server.Get(R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const std::size_t size = std::stoul(request.matches[1]);
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    response.set_content(body, "text/plain");
  });

  // A body with zero bytes in its first chunk and more data after it.
  server.Get("/zero", [](const httplib::Request&, httplib::Response& response) {
    std::string body("head\0tail", 9);
    body += std::string(1500, 'x');
    body += std::string("\0end", 4);
    response.set_content(body, "application/octet-stream");
  });

  server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    response.set_content("error page " + std::string(request.matches[1]), "text/html");
  });

  // /redirect/N: N redirects before the page.
  server.Get(R"(/redirect/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const int left = std::stoi(request.matches[1]);
    if (left == 0) {
      response.set_content("landed", "text/plain");
    } else {
      response.set_redirect("/redirect/" + std::to_string(left - 1));
    }
  });

  // Sends the start of a body, then nothing until the site stops or 65 s
  // have passed: longer than a client waits for a stalled body, and short
  // enough that a site outliving its tests (the controlled one) gets its
  // thread back.
  server.Get("/stall", [&site](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [&site](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("partial", 7);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(65);
      while (!site.Stopping() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    });
  });

  // Two bytes a second, for 65 s at most (as /stall, so that the controlled
  // site gets its thread back) or until the client has gone: never still
  // long enough for a stall limit, so only a limit on the whole download
  // ends it in time.
  server.Get("/drip", [&site](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [&site](size_t offset, httplib::DataSink& sink) {
      if (offset >= 130) {
        sink.done();
        return true;
      }
      if (offset > 0) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!site.Stopping() && std::chrono::steady_clock::now() < next) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      return !site.Stopping() && sink.is_writable() && sink.write("..", 2);
    });
  });

  // Announces 1000 bytes and closes the connection without sending them.
  server.Get("/drop", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
  });

  // A body declared as gzip; it must be stored as sent, not decoded.
  server.Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    response.set_content(std::string("\x1f\x8b\x08\x00raw", 7), "text/plain");
  });

  // /redirect-to?url=U: a redirect to any URL, another site's included.
  server.Get("/redirect-to", [](const httplib::Request& request, httplib::Response& response) {
    response.set_redirect(request.get_param_value("url"));
  });

  // /cookie/set?v=V sets the cookie sid=V for the whole site; /cookie/show
  // answers with the Cookie header it received.
  server.Get("/cookie/set", [](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Set-Cookie", "sid=" + request.get_param_value("v") + "; Path=/");
    response.set_content("set", "text/plain");
  });
  server.Get("/cookie/show", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("cookie:" + request.get_header_value("Cookie"), "text/plain");
  });

  // /large/N: N bytes made as they are sent, with a Content-Length;
  // /large-chunked/N: the same without one.
  const auto fill = [](size_t offset, size_t length, httplib::DataSink& sink) {
    const std::string chunk(std::min<size_t>(length, 65536), static_cast<char>('a' + offset % 26));
    return sink.write(chunk.data(), chunk.size());
  };
  server.Get(R"(/large/(\d+))", [fill](const httplib::Request& request, httplib::Response& response) {
    const size_t size = std::stoul(request.matches[1]);
    response.set_content_provider(
        size, "application/octet-stream",
        [fill](size_t offset, size_t length, httplib::DataSink& sink) { return fill(offset, length, sink); });
  });
  server.Get(R"(/large-chunked/(\d+))", [fill](const httplib::Request& request, httplib::Response& response) {
    const size_t size = std::stoul(request.matches[1]);
    response.set_chunked_content_provider("application/octet-stream",
                                          [fill, size](size_t offset, httplib::DataSink& sink) {
                                            if (offset >= size) {
                                              sink.done();
                                              return true;
                                            }
                                            return fill(offset, size - offset, sink);
                                          });
  });

  // /flaky/KEY: the first request for it since the requests were last
  // cleared loses its connection, the next ones get a page. Counting the
  // recorded requests keeps a site that serves many test programs in turn
  // (the controlled one) from remembering an earlier program's requests.
  server.Get(R"(/flaky/(\w+))", [&site](const httplib::Request& request, httplib::Response& response) {
    const std::vector<std::string> targets = site.Targets();
    if (std::count(targets.begin(), targets.end(), request.target) == 1) {
      response.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
    } else {
      response.set_content("second try", "text/plain");
    }
  });
}
