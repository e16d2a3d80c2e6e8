// Page download over libcurl. This is the only file that includes curl.h.
//
// A session is a multi handle, whose connection cache and DNS cache outlive
// each transfer, and a share handle holding the cookies and the TLS session
// IDs. Each download is a fresh easy handle added to that multi handle, so
// no option of one request can leak into the next.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "common/HttpFetch.h"
#include "common/HttpRequestText.h"
#include "common/ProcessFiles.h"

namespace {

using namespace http_request;

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 60;  // a transfer that receives nothing this long fails
constexpr int kWaitPollMs = 50;     // how often a running transfer looks at the stop flag
constexpr long kMaxRedirects = 10;
constexpr long kMaxCachedConnections = 8;  // a job talks to two hosts at most

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const char* text, std::size_t length, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return length >= n && curl_strnequal(text, prefix, n) != 0;
}

// Owns one transfer: the easy handle, its header and resolver lists and the
// target file.
class TCurlTransfer {
 public:
  explicit TCurlTransfer(THttpSession& session) : session_(session), easy_(curl_easy_init()) {}
  ~TCurlTransfer() {
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    if (resolve_ != nullptr) curl_slist_free_all(resolve_);
    if (file_ != nullptr) std::fclose(file_);
  }
  TCurlTransfer(const TCurlTransfer&) = delete;
  TCurlTransfer& operator=(const TCurlTransfer&) = delete;

  // Empties the target file and keeps it open for the body.
  bool OpenTarget(const std::filesystem::path& file) {
    file_ = OpenFile(file, "wb");
    return file_ != nullptr;
  }

  void AddHeader(const std::string& line) { headers_ = curl_slist_append(headers_, line.c_str()); }

  // Settings both requests share: the body streams to the file untouched,
  // redirects are followed, stalls and cancels end the transfer.
  bool SetCommon(const std::string& url, const char* userAgent);

  CURL* Easy() const { return easy_; }

  // Runs the transfer on the session's multi handle, looking at the stop
  // flag between short waits.
  TFetchResult Perform(const std::atomic<bool>* cancel);

 private:
  static size_t WriteBody(char* data, size_t size, size_t count, void* user);
  static size_t ReadHeader(char* data, size_t size, size_t count, void* user);

  THttpSession& session_;
  CURL* easy_;
  curl_slist* headers_ = nullptr;
  curl_slist* resolve_ = nullptr;
  std::FILE* file_ = nullptr;
  std::string caFile_;
  std::int64_t bodyBytes_ = 0;
  bool writeFailed_ = false;
  bool refused_ = false;  // too large a body, or a redirect from https to http
};

}  // namespace

struct THttpSession::TBackend {
  TBackend() {
    GlobalInitOnce();
    multi = curl_multi_init();
    share = curl_share_init();
    if (multi != nullptr) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxCachedConnections);
    if (share != nullptr) {
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }
  ~TBackend() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (share != nullptr) curl_share_cleanup(share);
  }
  TBackend(const TBackend&) = delete;
  TBackend& operator=(const TBackend&) = delete;

  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
};

THttpSession::THttpSession(TSiteSettings site) : site_(std::move(site)), backend_(std::make_unique<TBackend>()) {}

THttpSession::~THttpSession() = default;

namespace {

bool TCurlTransfer::SetCommon(const std::string& url, const char* userAgent) {
  THttpSession::TBackend& backend = session_.Backend();
  if (easy_ == nullptr || file_ == nullptr || backend.multi == nullptr || backend.share == nullptr) return false;
  const TSiteSettings& site = session_.Site();
  curl_easy_setopt(easy_, CURLOPT_SHARE, backend.share);
  curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  for (const std::string& pin : site.Resolve) resolve_ = curl_slist_append(resolve_, pin.c_str());
  if (resolve_ != nullptr) curl_easy_setopt(easy_, CURLOPT_RESOLVE, resolve_);
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_USERAGENT, userAgent);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
  // The body is stored as it arrives: no content decoding.
  curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  // A body that trickles in a byte now and then passes the stall limit;
  // this one ends it (CURLE_OPERATION_TIMEDOUT, a transport failure).
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(site.DownloadTimeoutMs));
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &TCurlTransfer::WriteBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &TCurlTransfer::ReadHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!site.CaFile.empty()) {
    // The extra bundle comes on top of the system's store, which then
    // stays reachable through its folder.
    caFile_ = site.CaFile.string();
    curl_easy_setopt(easy_, CURLOPT_CAINFO, caFile_.c_str());
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info->capath != nullptr) curl_easy_setopt(easy_, CURLOPT_CAPATH, info->capath);
  }
  return true;
}

TFetchResult TCurlTransfer::Perform(const std::atomic<bool>* cancel) {
  CURLM* multi = session_.Backend().multi;
  if (curl_multi_add_handle(multi, easy_) != CURLM_OK) return TFetchResult::TransportFailed;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) break;
    if (cancel != nullptr && *cancel) break;
    curl_multi_poll(multi, nullptr, 0, kWaitPollMs, nullptr);
    if (session_.WhileWaiting) session_.WhileWaiting();
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) result = message->data.result;
  }
  long status = 0;
  if (result == CURLE_OK) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  session_.LastHttpStatus = static_cast<int>(status);
  // A finished transfer leaves its connection in the multi handle's cache;
  // an abandoned one closes it.
  curl_multi_remove_handle(multi, easy_);

  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (cancel != nullptr && *cancel && result != CURLE_OK) return TFetchResult::Cancelled;
  if (refused_) return TFetchResult::TransportFailed;
  if (writeFailed_ || !closed) return TFetchResult::FileFailed;
  return result == CURLE_OK ? TFetchResult::Completed : TFetchResult::TransportFailed;
}

size_t TCurlTransfer::WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<TCurlTransfer*>(user);
  const size_t bytes = size * count;
  self->bodyBytes_ += static_cast<std::int64_t>(bytes);
  if (self->bodyBytes_ > kMaxBodyBytes) {
    self->refused_ = true;
    return 0;  // ends the transfer
  }
  // Every byte is kept, zero bytes included.
  if (!self->writeFailed_ && std::fwrite(data, 1, bytes, self->file_) != bytes) self->writeFailed_ = true;
  return bytes;
}

// Refuses a redirect from an https page to an http URL before it is followed.
// A relative or scheme-relative Location keeps the page's scheme.
size_t TCurlTransfer::ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<TCurlTransfer*>(user);
  const size_t bytes = size * count;
  if (!StartsWithNoCase(data, bytes, "Location:")) return bytes;
  long status = 0;
  curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
  const char* pageUrl = nullptr;
  curl_easy_getinfo(self->easy_, CURLINFO_EFFECTIVE_URL, &pageUrl);
  std::size_t start = std::strlen("Location:");
  while (start < bytes && (data[start] == ' ' || data[start] == '\t')) ++start;
  if (status >= 300 && status < 400 && pageUrl != nullptr &&
      StartsWithNoCase(pageUrl, std::strlen(pageUrl), "https:") &&
      StartsWithNoCase(data + start, bytes - start, "http:")) {
    self->refused_ = true;
    return 0;  // ends the transfer
  }
  return bytes;
}

}  // namespace

TFetchResult HttpGetToFile(THttpSession& session, const std::string& url, const std::filesystem::path& file,
                           const std::atomic<bool>* cancel) {
  TCurlTransfer transfer(session);
  if (!transfer.OpenTarget(file)) return TFetchResult::FileFailed;
  for (const char* header : kGetHeaders) transfer.AddHeader(header);
  if (!transfer.SetCommon(EscapeUnsafeUrlBytes(url), kGetUserAgent)) return TFetchResult::TransportFailed;
  // Direct access: a proxy named in the environment is not used.
  curl_easy_setopt(transfer.Easy(), CURLOPT_PROXY, "");
  curl_easy_setopt(transfer.Easy(), CURLOPT_HTTPGET, 1L);
  return transfer.Perform(cancel);
}

TFetchResult HttpsPostToFile(THttpSession& session, const THttpPost& post, const std::filesystem::path& file,
                             const std::atomic<bool>* cancel) {
  TCurlTransfer transfer(session);
  if (!transfer.OpenTarget(file)) return TFetchResult::FileFailed;
  for (const std::string& header : post.Headers) transfer.AddHeader(header);
  if (!transfer.SetCommon(post.Url, kPostUserAgent)) return TFetchResult::TransportFailed;
  CURL* easy = transfer.Easy();
  // The system's proxy settings apply: curl takes https_proxy from the environment.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, post.Body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.Body.size()));
  return transfer.Perform(cancel);
}
