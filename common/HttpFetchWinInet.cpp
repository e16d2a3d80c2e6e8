// Page download over WinINet, the platform's own HTTP library. This is the
// only file that includes wininet.h.
//
// A session is two Internet handles: direct access with the GET user agent,
// and the system's proxy settings with the POST user agent. WinINet itself
// keeps connections alive between requests and cookies for the process,
// and refuses a redirect from https to http. Each transfer runs on a thread
// of its own while the calling thread waits in short steps: it looks at the
// stop flag (closing the request's handles makes the blocked call return at
// once) and lets a window handle its events. WinINet has no limit on a
// whole download, only on each wait for the network, so the waiting thread
// keeps the session's limit and gives the transfer up when it has passed.
// A transfer given up may go on until the library lets it go; from then on
// nothing of it reaches the target file, which the next download (the
// retry) empties and fills anew.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wininet.h>

#include "common/HttpFetch.h"
#include "common/HttpRequestText.h"
#include "common/ProcessFiles.h"

namespace {

constexpr DWORD kTimeoutMs = 60000;
constexpr auto kWaitStep = std::chrono::milliseconds(50);
constexpr DWORD kChunkBytes = 1000;
constexpr int kMaxRedirects = 10;

// The header block as one text: lines joined by CR LF, none after the last.
template <typename Lines>
std::string HeaderBlock(const Lines& lines) {
  std::string block;
  for (const auto& line : lines) {
    if (!block.empty()) block += "\r\n";
    block += line;
  }
  return block;
}

// The handles of one request; closed once, by whichever side gets there first.
class TRequestHandles {
 public:
  ~TRequestHandles() { Close(); }

  // Takes the handles of the next request (a redirect's); false when the
  // transfer has been given up meanwhile.
  bool Set(HINTERNET connection, HINTERNET request) {
    std::lock_guard lock(mutex_);
    CloseLocked();
    connection_ = connection;
    request_ = request;
    if (closed_) CloseLocked();
    return !closed_;
  }
  // Makes a blocked call on these handles return, where the library allows.
  void Close() {
    std::lock_guard lock(mutex_);
    CloseLocked();
    closed_ = true;
  }

 private:
  void CloseLocked() {
    if (request_ != nullptr) InternetCloseHandle(request_);
    if (connection_ != nullptr) InternetCloseHandle(connection_);
    request_ = connection_ = nullptr;
  }

  std::mutex mutex_;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  bool closed_ = false;
};

// What a transfer asks for.
struct TRequestSpec {
  HINTERNET Session = nullptr;
  std::string Url;  // http:// or https://, host, path and query
  const char* Verb = "GET";
  const char* Version = nullptr;  // nullptr: the library's default
  DWORD Flags = 0;
  std::string Headers;
  std::string Body;
};

// The target file of one transfer, written on the transfer's thread until
// the waiting thread gives the transfer up. Giving up writes out what the
// stream still buffers at once: a later close must not put bytes of this
// download into the file the next download has emptied.
class TTargetFile {
 public:
  explicit TTargetFile(std::FILE* file) : file_(file) {}
  ~TTargetFile() { Close(); }
  TTargetFile(const TTargetFile&) = delete;
  TTargetFile& operator=(const TTargetFile&) = delete;

  // False when the bytes could not be written; once given up, they are
  // dropped.
  bool Write(const char* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    return givenUp_ || file_ == nullptr || std::fwrite(data, 1, size, file_) == size;
  }
  void GiveUp() {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr && !givenUp_) std::fflush(file_);
    givenUp_ = true;
  }
  // False when what the stream held could not be written.
  bool Close() {
    std::lock_guard lock(mutex_);
    const bool closed = file_ == nullptr || std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }

 private:
  std::mutex mutex_;
  std::FILE* file_;
  bool givenUp_ = false;
};

// The parts of an http or https URL; false for anything else, or one without a host.
bool CrackUrl(const std::string& url, std::string& host, INTERNET_PORT& port, bool& secure, std::string& object) {
  std::vector<char> hostBuffer(url.size() + 1);
  std::vector<char> pathBuffer(url.size() + 1);
  std::vector<char> extraBuffer(url.size() + 1);
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = hostBuffer.data();
  parts.dwHostNameLength = static_cast<DWORD>(hostBuffer.size());
  parts.lpszUrlPath = pathBuffer.data();
  parts.dwUrlPathLength = static_cast<DWORD>(pathBuffer.size());
  parts.lpszExtraInfo = extraBuffer.data();
  parts.dwExtraInfoLength = static_cast<DWORD>(extraBuffer.size());
  if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
  host = hostBuffer.data();
  if (host.empty()) return false;
  port = parts.nPort;
  secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  object = pathBuffer.data();
  object += extraBuffer.data();
  if (object.empty()) object.push_back('/');
  return true;
}

// A response header as text; false when the response has none.
bool QueryHeader(HINTERNET request, DWORD what, std::string& value) {
  DWORD size = 256;
  for (;;) {
    value.assign(size, '\0');
    DWORD index = 0;
    if (HttpQueryInfoA(request, what, value.data(), &size, &index)) {
      value.resize(size);
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  }
}

bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Runs one download into file on the calling thread, following redirects
// (at most kMaxRedirects, never from https to http); the handles of each
// request go to `handles` so that another thread can close them, the final
// answer's HTTP status to status.
TFetchResult RunRequest(const TRequestSpec& first, TTargetFile& file, TRequestHandles& handles, DWORD& status) {
  TRequestSpec spec = first;
  for (int redirects = 0;; ++redirects) {
    std::string host;
    std::string object;
    INTERNET_PORT port = 0;
    bool secure = false;
    if (spec.Session == nullptr || !CrackUrl(spec.Url, host, port, secure, object))
      return TFetchResult::TransportFailed;
    HINTERNET connection =
        InternetConnectA(spec.Session, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (connection == nullptr) return TFetchResult::TransportFailed;
    // Redirects are followed here, so that their number and their scheme are ours to check.
    DWORD flags = spec.Flags | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (secure) flags |= INTERNET_FLAG_SECURE;
    HINTERNET request =
        HttpOpenRequestA(connection, spec.Verb, object.c_str(), spec.Version, nullptr, nullptr, flags, 0);
    if (!handles.Set(connection, request) || request == nullptr) return TFetchResult::TransportFailed;
    if (!HttpSendRequestA(request, spec.Headers.c_str(), static_cast<DWORD>(spec.Headers.size()),
                          spec.Body.empty() ? nullptr : const_cast<char*>(spec.Body.data()),
                          static_cast<DWORD>(spec.Body.size()))) {
      return TFetchResult::TransportFailed;
    }

    status = 0;
    DWORD statusSize = sizeof(status);
    DWORD index = 0;
    HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &statusSize, &index);
    std::string location;
    if (IsRedirect(status) && QueryHeader(request, HTTP_QUERY_LOCATION, location)) {
      std::vector<char> next(spec.Url.size() + location.size() + 16);
      DWORD nextSize = static_cast<DWORD>(next.size());
      if (redirects >= kMaxRedirects ||
          !InternetCombineUrlA(spec.Url.c_str(), location.c_str(), next.data(), &nextSize, ICU_NO_ENCODE)) {
        return TFetchResult::TransportFailed;
      }
      const std::string nextUrl(next.data(), nextSize);
      std::string nextHost;
      std::string nextObject;
      INTERNET_PORT nextPort = 0;
      bool nextSecure = false;
      if (!CrackUrl(nextUrl, nextHost, nextPort, nextSecure, nextObject) || (secure && !nextSecure)) {
        return TFetchResult::TransportFailed;  // not http(s), or from https to http
      }
      // A form posted and answered with 301, 302 or 303 is fetched with GET.
      if (status != 307 && status != 308 && std::string(spec.Verb) == "POST") {
        spec.Verb = "GET";
        spec.Body.clear();
      }
      spec.Url = nextUrl;
      continue;
    }

    // A body that ends before its declared length broke off.
    std::string declared;
    const long long length =
        QueryHeader(request, HTTP_QUERY_CONTENT_LENGTH, declared) ? std::atoll(declared.c_str()) : -1;
    if (length > kMaxBodyBytes) return TFetchResult::TransportFailed;
    char buffer[kChunkBytes + 1];
    long long total = 0;
    bool writeFailed = false;
    for (;;) {
      DWORD read = 0;
      if (!InternetReadFile(request, buffer, kChunkBytes, &read)) return TFetchResult::TransportFailed;
      if (read == 0) break;
      total += read;
      if (total > kMaxBodyBytes) return TFetchResult::TransportFailed;
      // Every byte is kept, zero bytes included.
      if (!writeFailed && !file.Write(buffer, read)) writeFailed = true;
    }
    if (length >= 0 && total < length) return TFetchResult::TransportFailed;
    return writeFailed ? TFetchResult::FileFailed : TFetchResult::Completed;
  }
}

// One transfer, shared by the thread that runs it and the one that waits:
// a transfer given up after a stop or at its time limit goes on by itself
// until the library lets it go, and then releases what it holds.
struct TTransfer {
  TTransfer(TRequestSpec spec, std::FILE* file) : Spec(std::move(spec)), File(file) {}

  // Lets the transfer go: its handles closed (a call blocked on them
  // returns at once where the library allows) and nothing more of it
  // written to the file.
  void GiveUp() {
    File.GiveUp();
    Handles.Close();
  }

  TRequestSpec Spec;
  TTargetFile File;
  TRequestHandles Handles;
  std::mutex Mutex;
  std::condition_variable Ended;
  bool Done = false;
  TFetchResult Result = TFetchResult::TransportFailed;
  DWORD Status = 0;

  // Runs the download; the file is closed whatever happened.
  TFetchResult Execute() {
    const TFetchResult outcome = RunRequest(Spec, File, Handles, Status);
    Handles.Close();
    const bool closed = File.Close();
    return outcome == TFetchResult::Completed && !closed ? TFetchResult::FileFailed : outcome;
  }
  // Tells the waiting thread.
  void Finish(TFetchResult result) {
    std::lock_guard lock(Mutex);
    Result = result;
    Done = true;
    Ended.notify_all();
  }
};

// Runs transfers one at a time on a thread the session keeps (starting a
// thread per download costs more than the download on some systems). A
// transfer given up while it still runs keeps its thread; the next one gets
// a new thread.
class TTransferThreads {
 public:
  ~TTransferThreads() { Release(); }

  void Post(std::shared_ptr<TTransfer> transfer) {
    if (worker_ != nullptr && worker_->Busy()) Release();
    if (worker_ == nullptr) worker_ = TWorker::Start();
    worker_->Post(std::move(transfer));
  }

 private:
  class TWorker {
   public:
    static std::shared_ptr<TWorker> Start() {
      auto worker = std::make_shared<TWorker>();
      worker->thread_ = std::thread([worker] { worker->Loop(); });
      return worker;
    }
    void Post(std::shared_ptr<TTransfer> transfer) {
      std::lock_guard lock(mutex_);
      next_ = std::move(transfer);
      wake_.notify_all();
    }
    bool Busy() {
      std::lock_guard lock(mutex_);
      return busy_ || next_ != nullptr;
    }
    // Ends the thread after its transfer: joined when idle, else let go.
    void Quit() {
      bool busy = false;
      {
        std::lock_guard lock(mutex_);
        quit_ = true;
        busy = busy_;
        wake_.notify_all();
      }
      if (busy) {
        thread_.detach();
      } else {
        thread_.join();
      }
    }

   private:
    void Loop() {
      std::unique_lock lock(mutex_);
      for (;;) {
        wake_.wait(lock, [this] { return quit_ || next_ != nullptr; });
        if (next_ == nullptr) return;
        std::shared_ptr<TTransfer> transfer = std::move(next_);
        busy_ = true;
        lock.unlock();
        const TFetchResult result = transfer->Execute();
        lock.lock();
        // Idle before the waiting thread hears of the end, so that its next
        // download finds this thread free.
        busy_ = false;
        lock.unlock();
        transfer->Finish(result);
        lock.lock();
        if (quit_) return;
      }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<TTransfer> next_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
  };

  void Release() {
    if (worker_ != nullptr) worker_->Quit();
    worker_ = nullptr;
  }

  std::shared_ptr<TWorker> worker_;
};

// Runs the transfer on the session's thread and waits for it in short
// steps; a stop gives the transfer up at once.
TFetchResult Perform(THttpSession& session, TTransferThreads& threads, TRequestSpec spec,
                     const std::filesystem::path& file, const std::atomic<bool>* cancel) {
  std::FILE* out = OpenFile(file, "wb");
  if (out == nullptr) return TFetchResult::FileFailed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(session.Site().DownloadTimeoutMs);
  auto transfer = std::make_shared<TTransfer>(std::move(spec), out);
  threads.Post(transfer);

  std::unique_lock lock(transfer->Mutex);
  while (!transfer->Ended.wait_for(lock, kWaitStep, [&] { return transfer->Done; })) {
    if (cancel != nullptr && *cancel) {
      lock.unlock();
      transfer->GiveUp();
      return TFetchResult::Cancelled;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      transfer->GiveUp();
      session.LastHttpStatus = 0;
      return TFetchResult::TransportFailed;
    }
    if (session.WhileWaiting) {
      lock.unlock();
      session.WhileWaiting();
      lock.lock();
    }
  }
  if (cancel != nullptr && *cancel && transfer->Result != TFetchResult::Completed) return TFetchResult::Cancelled;
  session.LastHttpStatus = transfer->Result == TFetchResult::Completed ? static_cast<int>(transfer->Status) : 0;
  return transfer->Result;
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
  TTransferThreads transfers;
};

THttpSession::THttpSession(TSiteSettings site) : site_(std::move(site)), backend_(std::make_unique<TBackend>()) {}

THttpSession::~THttpSession() = default;

TFetchResult HttpGetToFile(THttpSession& session, const std::string& url, const std::filesystem::path& file,
                           const std::atomic<bool>* cancel) {
  TRequestSpec spec;
  spec.Session = session.Backend().get;
  spec.Url = EscapeUnsafeUrlBytes(url);
  spec.Headers = HeaderBlock(http_request::kGetHeaders);
  spec.Flags = INTERNET_FLAG_RELOAD;  // always from the network, never from a cache
  return Perform(session, session.Backend().transfers, std::move(spec), file, cancel);
}

TFetchResult HttpsPostToFile(THttpSession& session, const THttpPost& post, const std::filesystem::path& file,
                             const std::atomic<bool>* cancel) {
  TRequestSpec spec;
  spec.Session = session.Backend().post;
  spec.Url = post.Url;
  spec.Verb = "POST";
  spec.Version = "HTTP/1.0";
  spec.Headers = HeaderBlock(post.Headers);
  spec.Body = post.Body;
  return Perform(session, session.Backend().transfers, std::move(spec), file, cancel);
}
