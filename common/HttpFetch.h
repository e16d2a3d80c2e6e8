#pragma once

// Page download: a GET of a full URL, and a form POST (over HTTPS where the
// sites use it), each storing the raw body in a file for the page readers.
//
// Every download goes through a session that one job or one maintenance
// command owns, the way a browser keeps one for a window:
//   - connections stay open between downloads and are used again (per host,
//     HTTP and HTTPS; TLS sessions are resumed); a connection the server has
//     closed meanwhile is opened anew without counting as a failure;
//   - cookies that a response sets are sent back on later requests of the
//     same session (domain, path and expiry rules); they live in memory only;
//   - redirects are followed, at most 10, http and https only, and never from
//     https to http;
//   - a body larger than kMaxBodyBytes is abandoned;
//   - a download still running DownloadTimeoutMs (site settings) after it
//     began is abandoned as a transport failure, however steadily its
//     bytes come.
// Sessions are never shared: each is used by one thread at a time.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/SiteSettings.h"

// How a download ended.
enum class TFetchResult {
  Completed,        // resolved, connected, TLS verified, body read to its end and stored
  TransportFailed,  // the site could not be reached, the transfer broke off or was refused
  FileFailed,       // the target file could not be created or written; nothing was asked for
  Cancelled,        // *cancel was set
};

// The largest body a download stores: 64 MiB.
inline constexpr std::int64_t kMaxBodyBytes = std::int64_t{64} * 1024 * 1024;

class THttpSession {
 public:
  // A session with empty connection and cookie stores. The settings give the
  // extra CA bundle and the resolver pins.
  explicit THttpSession(TSiteSettings site);
  ~THttpSession();
  THttpSession(const THttpSession&) = delete;
  THttpSession& operator=(const THttpSession&) = delete;

  const TSiteSettings& Site() const { return site_; }

  // Called about every 50 ms while a transfer waits for the network, so that
  // a window running a download on its own thread keeps handling events.
  std::function<void()> WhileWaiting;

  // The HTTP status of the last download that completed (404 for a page
  // not found); 0 before the first.
  int LastHttpStatus = 0;

  struct TBackend;  // the platform library's handles
  TBackend& Backend() { return *backend_; }

 private:
  TSiteSettings site_;
  std::unique_ptr<TBackend> backend_;
};

// Downloads url with GET into file. The file is emptied before anything is
// asked for, so a failure never leaves an earlier page in it; an HTTP error
// page is a completed transfer like any other. Bytes a URL may not hold
// (blanks, control bytes, bytes of 128 or more) are sent percent-encoded.
// No proxy is used. A set *cancel abandons the transfer within about 50 ms.
TFetchResult HttpGetToFile(THttpSession& session, const std::string& url, const std::filesystem::path& file,
                           const std::atomic<bool>* cancel = nullptr);

// A form POST: where it goes, its form-encoded body, and the header lines
// that go with it ("Name: value"), in the order they are sent.
struct THttpPost {
  std::string Url;
  std::string Body;
  std::vector<std::string> Headers;
};

// Posts post with HTTP/1.0 and stores the answer in file, as HttpGetToFile
// does. The environment's proxy settings apply. A URL that names no host
// fails at the transport level without sending anything.
TFetchResult HttpsPostToFile(THttpSession& session, const THttpPost& post, const std::filesystem::path& file,
                             const std::atomic<bool>* cancel = nullptr);
