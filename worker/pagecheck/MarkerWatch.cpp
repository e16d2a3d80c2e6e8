#include "worker/pagecheck/MarkerWatch.h"

#include <algorithm>

namespace {

// The path (and query) of url: what follows "scheme://host".
std::string PathOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? std::string() : url.substr(path);
}

}  // namespace

TMarkerWatch::TMarkerWatch(TPageSource& pages, const std::vector<TReaderPage>& readerPages)
    : pages_(pages), readerPages_(readerPages) {}

TPageLoad TMarkerWatch::GetPage(const std::string& url, TTextLines& lines) {
  const TPageLoad load = pages_.GetPage(url, lines);
  if (load == TPageLoad::Loaded) Look(false, url, lines);
  return load;
}

TPageLoad TMarkerWatch::PostPage(const THttpPost& post, TTextLines& lines) {
  const TPageLoad load = pages_.PostPage(post, lines);
  if (load == TPageLoad::Loaded) Look(true, PathOf(post.Url), lines);
  return load;
}

void TMarkerWatch::Look(bool post, const std::string& urlOrPath, const TTextLines& lines) {
  if (!watching_) return;
  TPageSeen seen;
  seen.Request = (post ? "POST " : "GET ") + urlOrPath;
  seen.Page = PageOf(readerPages_, post, urlOrPath);
  if (seen.Page != nullptr) seen.Found = MarkersOnPage(*seen.Page, lines);
  seen.Blank = std::all_of(lines.begin(), lines.end(), [](std::string_view line) { return Trim(line).empty(); });
  seen_.push_back(std::move(seen));
}
