#include "pages/NetworkPageSource.h"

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
  return "作業ファイル " + PathToUtf8(scratch_.Path()) + " に書き込めませんでした。";
}
