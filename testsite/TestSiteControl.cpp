// The test site of the control library: each call is one operation sent to
// the control server of `minaseru-testsite --control` (ControlProtocol.h).

#include <atomic>
#include <stdexcept>
#include <utility>

#include "testsite/ControlProtocol.h"
#include "testsite/LoopbackHttp.h"
#include "testsite/TestSite.h"

namespace {

// The control server's port, shared by every TTestSite in the process. 0 means no port is set, so
// any call made before SetTestSiteControlPort throws. It is atomic so that a port set on one
// thread is seen by calls made on another.
std::atomic<int> g_controlPort{0};

// Runs operation with fields and returns the answer's fields.
std::vector<std::string> Call(const std::string& operation, const std::vector<std::string>& fields) {
  // The port is read once into a local, so the check and the exchange use the same value even if
  // another thread changes it in between.
  const int port = g_controlPort;
  if (port == 0) throw std::runtime_error("test site control: no control port set");
  const std::string body = EncodeFields(fields);
  // Builds an HTTP/1.0 POST by hand. The path is the operation, the body is the encoded fields,
  // and Content-Length is the encoded body's size in bytes.
  const TLoopbackReply reply =
      LoopbackExchange(port, "POST /" + operation +
                                 " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
  // Any status other than 200 becomes an exception carrying the operation, the status and the
  // server's body, so a caller never decodes an error answer as fields.
  if (reply.Status != 200) {
    throw std::runtime_error("test site control: " + operation + " answered " + std::to_string(reply.Status) + ": " +
                             reply.Body);
  }
  return DecodeFields(reply.Body);
}

}  // namespace

void SetTestSiteControlPort(int port) { g_controlPort = port; }

TTestSite::TTestSite(std::string name, int port) : name_(std::move(name)), port_(port) {}

// Every per-site operation sends the site's name as its first field, which tells the server which
// site is meant.
std::vector<TRecordedRequest> TTestSite::Requests() const { return RequestsFromFields(Call("requests", {name_})); }

void TTestSite::ClearRequests() { Call("clear-requests", {name_}); }

// Targets and Connections each fetch the whole request list afresh, so two calls cost two round
// trips and may see different lists.
std::vector<std::string> TTestSite::Targets() const { return TargetsOf(Requests()); }

std::size_t TTestSite::Connections() const { return ConnectionsOf(Requests()); }

void TTestSite::SetPage(const std::string& target, std::string body, std::string contentType) {
  Call("set-page", {name_, target, std::move(body), std::move(contentType)});
}

void TTestSite::SetPageCookie(const std::string& target, const std::string& cookie) {
  Call("set-page-cookie", {name_, target, cookie});
}

void TTestSite::SetPageForCookie(const std::string& target, const std::string& cookie, std::string body) {
  Call("set-page-for-cookie", {name_, target, cookie, std::move(body)});
}

void TTestSite::SetPageStatus(const std::string& target, int status) {
  Call("set-page-status", {name_, target, std::to_string(status)});
}

void TTestSite::SetFormAnswer(const std::string& path, std::map<std::string, std::string> fields, std::string body,
                              std::string contentType) {
  std::vector<std::string> sent{name_, path, std::move(body), std::move(contentType)};
  // The form fields follow the four fixed fields as name, value pairs, in the map's sorted key
  // order; each value is moved out of the by-value copy.
  for (auto& [name, value] : fields) sent.insert(sent.end(), {name, std::move(value)});
  Call("set-form-answer", sent);
}

void TTestSite::ClearPages() { Call("clear-pages", {name_}); }

std::string Utf8ToCharset(const std::string& utf8, const char* charset) {
  // The charset goes first and the text second; only the answer's first field is returned, and at
  // throws std::out_of_range if the answer has none.
  return Call("convert", {charset, utf8}).at(0);
}
