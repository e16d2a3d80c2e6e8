#include "pages/NetworkPageSource.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "common/PathText.h"

TNetworkPageSource::TNetworkPageSource(const TSiteSettings& site, int pauseMs, std::filesystem::path scratchFolder,
                                       const std::atomic<bool>* stop)
    : session_(site), pauseMs_(pauseMs), scratch_(std::move(scratchFolder)), stop_(stop) {}

void TNetworkPageSource::SetWhileWaiting(std::function<void()> whileWaiting) {
  session_.WhileWaiting = std::move(whileWaiting);
}

TPageLoad TNetworkPageSource::Load(const std::function<TFetchResult()>& download, TTextLines& lines) {
  return LoadPage(download, scratch_.Path(), pauseMs_, stop_, lines, session_.WhileWaiting);
}

TPageLoad TNetworkPageSource::GetPage(const std::string& url, TTextLines& lines) {
  return Load([&] { return HttpGetToFile(session_, url, scratch_.Path(), stop_); }, lines);
}

TPageLoad TNetworkPageSource::PostPage(const THttpPost& post, TTextLines& lines) {
  return Load([&] { return HttpsPostToFile(session_, post, scratch_.Path(), stop_); }, lines);
}

std::string TNetworkPageSource::FileFailure() {
  std::string text = "作業ファイル " + PathToUtf8(scratch_.Path()) + " に書き込めませんでした。";
  // A page may take up to the download's cap; less room than that is the
  // likely reason, and the one the user can mend.
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(scratch_.Path().parent_path(), ec);
  if (!ec && space.available < static_cast<std::uintmax_t>(kMaxBodyBytes)) {
    text += "（ディスクの空きが足りない可能性があります: " + PathToUtf8(scratch_.Path().parent_path()) + "）";
  }
  return text;
}
