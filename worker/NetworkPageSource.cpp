/*
 * Fetches a job's pages from the network. Each GET or POST hands LoadPage a callable that
 * downloads through the one session into the one scratch file path, together with the pause and
 * the stop flag, and LoadPage fills lines.
 */
#include "worker/NetworkPageSource.h"

#include "common/PathText.h"

TNetworkPageSource::TNetworkPageSource(const TSiteSettings& site, int pauseMs, std::filesystem::path scratchFolder,
                                       const std::atomic<bool>* stop)
    : session_(site), pauseMs_(pauseMs), scratch_(std::move(scratchFolder)), stop_(stop) {}

TPageLoad TNetworkPageSource::GetPage(const std::string& url, TStringList& lines) {
  const std::filesystem::path& file = scratch_.Path();
  // The download is wrapped in a lambda so that LoadPage decides when it runs and how often; every
  // page goes through the same scratch path.
  return LoadPage([&] { return HttpGetToFile(session_, url, file, stop_); }, file, pauseMs_, stop_, lines);
}

TPageLoad TNetworkPageSource::PostPage(const std::string& body, const std::string& path, const std::string& referrer,
                                       TStringList& lines) {
  const std::filesystem::path& file = scratch_.Path();
  return LoadPage([&] { return HttpsPostToFile(session_, body, file, path, referrer, stop_); }, file, pauseMs_, stop_,
                  lines);
}

std::string TNetworkPageSource::FileFailure() {
  // The message, in Japanese, says the scratch file at the given path (converted to UTF-8) could
  // not be written.
  return "作業ファイル " + PathToUtf8(scratch_.Path()) + " に書き込めませんでした。";
}
