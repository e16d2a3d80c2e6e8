/*
 * Wraps a page source so that each page loaded through it can be recorded while watching: the
 * request, the reader page it matches, the markers found on it and whether it is blank. Loads that
 * do not succeed pass through unrecorded, and the load result is returned unchanged.
 */
#include "worker/MarkerWatch.h"

#include <algorithm>

TMarkerWatch::TMarkerWatch(TPageSource& pages, const std::vector<TReaderPage>& readerPages)
    : pages_(pages), readerPages_(readerPages) {}

TPageLoad TMarkerWatch::GetPage(const std::string& url, TStringList& lines) {
  const TPageLoad load = pages_.GetPage(url, lines);
  if (load == TPageLoad::Loaded) Look(false, url, lines);
  return load;
}

TPageLoad TMarkerWatch::PostPage(const std::string& body, const std::string& path, const std::string& referrer,
                                 TStringList& lines) {
  const TPageLoad load = pages_.PostPage(body, path, referrer, lines);
  if (load == TPageLoad::Loaded) Look(true, path, lines);
  return load;
}

void TMarkerWatch::Look(bool post, const std::string& urlOrPath, const TStringList& lines) {
  if (!watching_) return;
  TPageSeen seen;
  seen.Request = (post ? "POST " : "GET ") + urlOrPath;
  seen.Page = PageOf(readerPages_, post, urlOrPath);
  // Markers are looked for only when the request matches one of the reader's pages; otherwise
  // Found keeps its default.
  if (seen.Page != nullptr) seen.Found = MarkersOnPage(*seen.Page, lines);
  // A page is blank when every line trims to empty, so a page with no lines at all also counts as
  // blank.
  seen.Blank = std::all_of(lines.begin(), lines.end(), [](const std::string& line) { return Trim(line).empty(); });
  seen_.push_back(std::move(seen));
}
