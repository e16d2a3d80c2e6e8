#include "testsite/ControlServer.h"

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <httplib.h>

#include "testsite/ControlProtocol.h"

namespace {

using TFields = std::vector<std::string>;

// Checks that an operation got at least count fields.
void Need(const TFields& fields, std::size_t count) {
  // The exception becomes the 400 answer in the request handler.
  if (fields.size() < count) {
    throw std::invalid_argument("needs " + std::to_string(count) + " fields, got " + std::to_string(fields.size()));
  }
}

}  // namespace

TControlServer::TControlServer(TTestSite& http, TTestSite& https)
    : http_(http), https_(https), server_(std::make_unique<httplib::Server>()) {
  // Resolves the first field to one of the two sites. Any other name throws and is answered with
  // 400.
  const auto site = [this](const std::string& name) -> TTestSite& {
    if (name == "http") return http_;
    if (name == "https") return https_;
    throw std::invalid_argument("no site called \"" + name + "\"");
  };
  // Each operation: its fields in, the answer's fields out.
  const std::map<std::string, std::function<TFields(const TFields&)>> operations = {
      {"set-page",
       [site](const TFields& f) {
         // Fields are site, path and two more values passed straight to SetPage.
         Need(f, 4);
         site(f[0]).SetPage(f[1], f[2], f[3]);
         return TFields{};
       }},
      {"set-page-cookie",
       [site](const TFields& f) {
         Need(f, 3);
         site(f[0]).SetPageCookie(f[1], f[2]);
         return TFields{};
       }},
      {"set-page-for-cookie",
       [site](const TFields& f) {
         Need(f, 4);
         site(f[0]).SetPageForCookie(f[1], f[2], f[3]);
         return TFields{};
       }},
      {"set-page-status",
       [site](const TFields& f) {
         Need(f, 3);
         // std::stoi throws for a status that is not a number or is out of range, and that also
         // ends in 400.
         site(f[0]).SetPageStatus(f[1], std::stoi(f[2]));
         return TFields{};
       }},
      // site, path, body, content type, then the fields' names and values.
      {"set-form-answer",
       [site](const TFields& f) {
         Need(f, 4);
         // Four fixed fields plus name–value pairs make an even total. For example, 7 fields
         // throws.
         if (f.size() % 2 != 0) throw std::invalid_argument("a form field without a value");
         std::map<std::string, std::string> fields;
         // A repeated form field name keeps its last value.
         for (std::size_t i = 4; i < f.size(); i += 2) fields[f[i]] = f[i + 1];
         site(f[0]).SetFormAnswer(f[1], std::move(fields), f[2], f[3]);
         return TFields{};
       }},
      {"clear-pages",
       [site](const TFields& f) {
         Need(f, 1);
         site(f[0]).ClearPages();
         return TFields{};
       }},
      {"clear-requests",
       [site](const TFields& f) {
         Need(f, 1);
         site(f[0]).ClearRequests();
         return TFields{};
       }},
      {"requests",
       [site](const TFields& f) {
         Need(f, 1);
         return RequestsToFields(site(f[0]).Requests());
       }},
      // charset, then the UTF-8 text.
      {"convert",
       [](const TFields& f) {
         Need(f, 2);
         // The charset comes first, so f[0] names it and f[1] is the text.
         return TFields{Utf8ToCharset(f[1], f[0].c_str())};
       }},
      {"stop",
       [this](const TFields&) {
         // Only the flag is set, and the answer is a normal empty list.
         stopAsked_ = true;
         return TFields{};
       }},
  };

  // The operations table is captured by value because it is a local that ends with the
  // constructor.
  server_->Post(R"(/([a-z-]+))", [operations](const httplib::Request& request, httplib::Response& response) {
    // matches[1] is the operation name matched by the pattern. Paths with other characters never
    // reach this handler.
    const auto operation = operations.find(request.matches[1]);
    if (operation == operations.end()) {
      response.status = 404;
      response.set_content("no operation " + request.path, "text/plain");
      return;
    }
    try {
      // The body must decode as a field list, so an empty body gives an operation no fields and
      // Need rejects it.
      response.set_content(EncodeFields(operation->second(DecodeFields(request.body))), "application/octet-stream");
    } catch (const std::exception& e) {
      response.status = 400;
      response.set_content(request.path + ": " + e.what(), "text/plain");
    }
  });

  // The control server listens on loopback only. A port_ <= 0 means no port could be bound.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("control server: cannot listen on 127.0.0.1");
  // listen_after_bind blocks on this thread until stop is called.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Callers may use port_ as soon as the constructor returns. On timeout the thread is joined
  // before throwing, because destroying a joinable std::thread calls std::terminate.
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      server_->stop();
      thread_.join();
      throw std::runtime_error("control server: did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TControlServer::~TControlServer() {
  // stop makes listen_after_bind return, so the join below can finish.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}
