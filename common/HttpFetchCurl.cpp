// Page download over libcurl. This is the only file that includes curl.h.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "common/SiteSettings.h"
#include "common/uniCommon.h"

namespace {

constexpr const char* kGetUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:73.0) Gecko/20100101 Firefox/73.0";
constexpr const char* kPostUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:106.0) Gecko/20100101 Firefox/106.0";

constexpr const char* kGetHeaders[] = {
    "Accept: */*",
    "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
    "Accept-Encoding: none",
    "Connection: keep-alive",
};
constexpr const char* kPostHeaders[] = {
    "Accept: application/json, text/javascript, */*; q=0.01",
    "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
    "Accept-Encoding: none",
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
    "X-Requested-With: XMLHttpRequest",
};

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 60;  // a transfer that receives nothing this long fails
constexpr int kCancelPollMs = 50;   // how often a running transfer looks at the stop flag
constexpr long kMaxRedirects = 10;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns one transfer: the easy handle, its header list and the target file.
class TCurlTransfer {
 public:
  TCurlTransfer() : easy_(curl_easy_init()) {}
  ~TCurlTransfer() {
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (file_ != nullptr) std::fclose(file_);
  }
  TCurlTransfer(const TCurlTransfer&) = delete;
  TCurlTransfer& operator=(const TCurlTransfer&) = delete;

  // Empties the target file and keeps it open for the body.
  bool OpenTarget(const std::filesystem::path& file) {
#if defined(_WIN32)
    file_ = _wfopen(file.c_str(), L"wb");
#else
    file_ = std::fopen(file.c_str(), "wb");
#endif
    return file_ != nullptr;
  }

  void AddHeader(const std::string& line) { headers_ = curl_slist_append(headers_, line.c_str()); }

  // Settings both requests share: the body streams to the file untouched,
  // redirects are followed, stalls and cancels end the transfer.
  bool SetCommon(const std::string& url, const char* userAgent) {
    if (easy_ == nullptr || file_ == nullptr) return false;
    const TSiteSettings site = CurrentSiteSettings();
    caFile_ = site.CaFile.string();
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, userAgent);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The body is stored as it arrives: no content decoding.
    curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &TCurlTransfer::WriteBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) {
      // The extra bundle comes on top of the system's store, which then
      // stays reachable through its folder.
      curl_easy_setopt(easy_, CURLOPT_CAINFO, caFile_.c_str());
      const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
      if (info->capath != nullptr) curl_easy_setopt(easy_, CURLOPT_CAPATH, info->capath);
    }
    return true;
  }

  CURL* Easy() const { return easy_; }

  // Runs the transfer, looking at the stop flag between short waits.
  TFetchResult Perform(const std::atomic<bool>* cancel) {
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) return TFetchResult::TransportFailed;
    curl_multi_add_handle(multi, easy_);
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (running > 0) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running == 0) break;
      if (cancel != nullptr && *cancel) break;
      curl_multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) result = message->data.result;
    }
    curl_multi_remove_handle(multi, easy_);
    curl_multi_cleanup(multi);

    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (cancel != nullptr && *cancel && result != CURLE_OK) return TFetchResult::Cancelled;
    if (writeFailed_ || !closed) return TFetchResult::FileFailed;
    return result == CURLE_OK ? TFetchResult::Completed : TFetchResult::TransportFailed;
  }

 private:
  static size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TCurlTransfer*>(user);
    const size_t bytes = size * count;
    // Every byte is kept, zero bytes included.
    if (!self->writeFailed_ && std::fwrite(data, 1, bytes, self->file_) != bytes) self->writeFailed_ = true;
    return bytes;
  }

  CURL* easy_;
  curl_slist* headers_ = nullptr;
  std::FILE* file_ = nullptr;
  std::string caFile_;
  bool writeFailed_ = false;
};

// The URL with the bytes a URL may not hold percent-encoded, as the
// browsers' network layers send them (page values can hold blanks or
// Shift_JIS bytes); "%" and the reserved characters stay as they are.
std::string EscapeUnsafeUrlBytes(const std::string& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(url.size());
  for (char ch : url) {
    const auto b = static_cast<unsigned char>(ch);
    if (b <= 0x20 || b >= 0x7F || std::strchr("\"<>\\^`{|}", ch) != nullptr) {
      escaped += '%';
      escaped += kHex[b >> 4];
      escaped += kHex[b & 0x0F];
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

}  // namespace

TFetchResult HttpGetToFile(const std::string& url, const std::filesystem::path& file,
                           const std::atomic<bool>* cancel) {
  GlobalInitOnce();
  TCurlTransfer transfer;
  if (!transfer.OpenTarget(file)) return TFetchResult::FileFailed;
  for (const char* header : kGetHeaders) transfer.AddHeader(header);
  if (!transfer.SetCommon(EscapeUnsafeUrlBytes(url), kGetUserAgent)) return TFetchResult::TransportFailed;
  // Direct access: a proxy named in the environment is not used.
  curl_easy_setopt(transfer.Easy(), CURLOPT_PROXY, "");
  curl_easy_setopt(transfer.Easy(), CURLOPT_HTTPGET, 1L);
  return transfer.Perform(cancel);
}

TFetchResult HttpsPostToFile(const std::string& body, const std::filesystem::path& file, const std::string& path,
                             const std::string& referrer, const std::atomic<bool>* cancel) {
  GlobalInitOnce();
  TCurlTransfer transfer;
  if (!transfer.OpenTarget(file)) return TFetchResult::FileFailed;
  const std::string host = CurrentSiteSettings().SagawaHost;
  if (host.empty()) return TFetchResult::TransportFailed;
  for (const char* header : kPostHeaders) transfer.AddHeader(header);
  transfer.AddHeader("Referer: https://" + host + "/branch_search/");
  if (!transfer.SetCommon("https://" + host + path, kPostUserAgent)) return TFetchResult::TransportFailed;
  CURL* easy = transfer.Easy();
  // The system's proxy settings apply: curl takes https_proxy from the environment.
  curl_easy_setopt(easy, CURLOPT_REFERER, referrer.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  return transfer.Perform(cancel);
}
