// Page download over WinINet, the platform's own HTTP library. This is the
// only file that includes wininet.h.
//
// A session is two Internet handles: direct access with the GET user agent,
// and the system's proxy settings with the POST user agent. WinINet itself
// keeps connections alive between requests and cookies for the process,
// and refuses a redirect from https to http. Each transfer runs on a thread
// of its own while the calling thread waits in short steps: it looks at the
// stop flag (closing the request's handles makes the blocked call return at
// once) and lets a window handle its events.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wininet.h>

#include "common/HttpFetch.h"
#include "common/HttpRequestText.h"

namespace {

constexpr DWORD kTimeoutMs = 60000;
constexpr auto kWaitStep = std::chrono::milliseconds(50);
constexpr DWORD kChunkBytes = 1000;

// The header block as one text: lines joined by CR LF, none after the last.
std::string HeaderBlock(const char* const* lines, std::size_t count, const std::string& extraLine = {}) {
  std::string block;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) block += "\r\n";
    block += lines[i];
  }
  if (!extraLine.empty()) {
    block += "\r\n";
    block += extraLine;
  }
  return block;
}

// The handles of one request; closed once, by whichever side gets there first.
class TRequestHandles {
 public:
  ~TRequestHandles() { Close(); }

  void Set(HINTERNET connection, HINTERNET request) {
    std::lock_guard lock(mutex_);
    connection_ = connection;
    request_ = request;
  }
  // Makes a blocked call on these handles return.
  void Close() {
    std::lock_guard lock(mutex_);
    if (request_ != nullptr) InternetCloseHandle(request_);
    if (connection_ != nullptr) InternetCloseHandle(connection_);
    request_ = connection_ = nullptr;
    closed_ = true;
  }
  bool Closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  std::mutex mutex_;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  bool closed_ = false;
};

// What a transfer asks for.
struct TRequestSpec {
  HINTERNET Session = nullptr;
  std::string Host;
  INTERNET_PORT Port = 0;
  bool Secure = false;
  const char* Verb = "GET";
  std::string Object;             // path and query
  const char* Version = nullptr;  // nullptr: the library's default
  std::string Referrer;           // empty: none
  std::string Headers;
  std::string Body;
};

// Runs one request into file on the calling thread; the handles are given
// to `handles` as soon as they exist so that another thread can close them.
TFetchResult RunRequest(const TRequestSpec& spec, std::FILE* file, TRequestHandles& handles) {
  HINTERNET connection =
      InternetConnectA(spec.Session, spec.Host.c_str(), spec.Port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (connection == nullptr) return TFetchResult::TransportFailed;
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
  if (spec.Secure) flags |= INTERNET_FLAG_SECURE;
  HINTERNET request = HttpOpenRequestA(connection, spec.Verb, spec.Object.c_str(), spec.Version,
                                       spec.Referrer.empty() ? nullptr : spec.Referrer.c_str(), nullptr, flags, 0);
  handles.Set(connection, request);
  if (request == nullptr || handles.Closed()) return TFetchResult::TransportFailed;

  if (!HttpSendRequestA(request, spec.Headers.c_str(), static_cast<DWORD>(spec.Headers.size()),
                        spec.Body.empty() ? nullptr : const_cast<char*>(spec.Body.data()),
                        static_cast<DWORD>(spec.Body.size()))) {
    return TFetchResult::TransportFailed;
  }

  char buffer[kChunkBytes + 1];
  std::int64_t total = 0;
  bool writeFailed = false;
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(request, buffer, kChunkBytes, &read)) return TFetchResult::TransportFailed;
    if (read == 0) break;
    total += read;
    if (total > kMaxBodyBytes) return TFetchResult::TransportFailed;
    // Every byte is kept, zero bytes included.
    if (!writeFailed && std::fwrite(buffer, 1, read, file) != read) writeFailed = true;
  }
  return writeFailed ? TFetchResult::FileFailed : TFetchResult::Completed;
}

// Runs one transfer at a time on a thread the session keeps (starting a
// thread per download costs more than the download on some systems).
class TTransferThread {
 public:
  TTransferThread() : thread_([this] { Loop(); }) {}
  ~TTransferThread() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  TTransferThread(const TTransferThread&) = delete;
  TTransferThread& operator=(const TTransferThread&) = delete;

  // Runs task on the thread; returns at once.
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      task_ = std::move(task);
    }
    wake_.notify_all();
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || task_; });
      if (quit_) return;
      std::function<void()> task = std::move(task_);
      task_ = nullptr;
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> task_;
  bool quit_ = false;
  std::thread thread_;
};

// Runs the request on the session's transfer thread and waits for it in
// short steps.
TFetchResult Perform(THttpSession& session, TTransferThread& transfers, const TRequestSpec& spec,
                     const std::filesystem::path& file, const std::atomic<bool>* cancel) {
  std::FILE* out = _wfopen(file.c_str(), L"wb");
  if (out == nullptr) return TFetchResult::FileFailed;
  if (spec.Session == nullptr) {
    std::fclose(out);
    return TFetchResult::TransportFailed;
  }

  TRequestHandles handles;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  TFetchResult result = TFetchResult::TransportFailed;
  transfers.Post([&] {
    const TFetchResult outcome = RunRequest(spec, out, handles);
    std::lock_guard lock(mutex);
    result = outcome;
    done = true;
    ended.notify_all();
  });

  bool cancelled = false;
  {
    std::unique_lock lock(mutex);
    while (!ended.wait_for(lock, kWaitStep, [&] { return done; })) {
      if (!cancelled && cancel != nullptr && *cancel) {
        cancelled = true;
        handles.Close();
      }
      if (session.WhileWaiting) {
        lock.unlock();
        session.WhileWaiting();
        lock.lock();
      }
    }
  }
  handles.Close();

  const bool closed = std::fclose(out) == 0;
  if (cancel != nullptr && *cancel && result != TFetchResult::Completed) return TFetchResult::Cancelled;
  if (result == TFetchResult::Completed && !closed) return TFetchResult::FileFailed;
  return result;
}

// host[:port] of the settings, split.
void SplitHostPort(const std::string& hostPort, std::string& host, INTERNET_PORT& port, INTERNET_PORT fallback) {
  const std::size_t colon = hostPort.rfind(':');
  const bool bracketed = !hostPort.empty() && hostPort[0] == '[';
  if (colon == std::string::npos || (bracketed && colon < hostPort.find(']'))) {
    host = hostPort;
    port = fallback;
    return;
  }
  host = hostPort.substr(0, colon);
  port = static_cast<INTERNET_PORT>(std::stoi(hostPort.substr(colon + 1)));
}

void SetTimeouts(HINTERNET session) {
  DWORD timeout = kTimeoutMs;
  for (DWORD option :
       {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    InternetSetOptionA(session, option, &timeout, sizeof(timeout));
  }
}

}  // namespace

struct THttpSession::TBackend {
  TBackend() {
    // Direct access for the pages; the system's proxy settings for the search.
    get = InternetOpenA(http_request::kGetUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    post = InternetOpenA(http_request::kPostUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (get != nullptr) SetTimeouts(get);
    if (post != nullptr) SetTimeouts(post);
  }
  ~TBackend() {
    if (get != nullptr) InternetCloseHandle(get);
    if (post != nullptr) InternetCloseHandle(post);
  }
  TBackend(const TBackend&) = delete;
  TBackend& operator=(const TBackend&) = delete;

  HINTERNET get = nullptr;
  HINTERNET post = nullptr;
  TTransferThread transfers;
};

THttpSession::THttpSession(TSiteSettings site) : site_(std::move(site)), backend_(std::make_unique<TBackend>()) {}

THttpSession::~THttpSession() = default;

TFetchResult HttpGetToFile(THttpSession& session, const std::string& url, const std::filesystem::path& file,
                           const std::atomic<bool>* cancel) {
  const std::string escaped = EscapeUnsafeUrlBytes(url);
  char host[256] = {};
  char path[8192] = {};
  char extra[8192] = {};
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof(host);
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = sizeof(path);
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = sizeof(extra);
  TRequestSpec spec;
  if (InternetCrackUrlA(escaped.c_str(), static_cast<DWORD>(escaped.size()), 0, &parts) &&
      (parts.nScheme == INTERNET_SCHEME_HTTP || parts.nScheme == INTERNET_SCHEME_HTTPS)) {
    spec.Session = session.Backend().get;
  }
  spec.Host = host;
  spec.Port = parts.nPort;
  spec.Secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  spec.Object = path;
  spec.Object += extra;
  if (spec.Object.empty()) spec.Object.push_back('/');
  spec.Headers = HeaderBlock(http_request::kGetHeaders, std::size(http_request::kGetHeaders));
  return Perform(session, session.Backend().transfers, spec, file, cancel);
}

TFetchResult HttpsPostToFile(THttpSession& session, const std::string& body, const std::filesystem::path& file,
                             const std::string& path, const std::string& referrer, const std::atomic<bool>* cancel) {
  const std::string& hostPort = session.Site().SagawaHost;
  TRequestSpec spec;
  if (!hostPort.empty()) spec.Session = session.Backend().post;
  SplitHostPort(hostPort, spec.Host, spec.Port, INTERNET_DEFAULT_HTTPS_PORT);
  spec.Secure = true;
  spec.Verb = "POST";
  spec.Object = path;
  spec.Version = "HTTP/1.0";
  spec.Referrer = referrer;
  spec.Headers = HeaderBlock(http_request::kPostHeaders, std::size(http_request::kPostHeaders),
                             http_request::PostRefererHeader(hostPort));
  spec.Body = body;
  return Perform(session, session.Backend().transfers, spec, file, cancel);
}
