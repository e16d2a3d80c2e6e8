#include "worker/pagecheck/LayoutWarning.h"

#include <algorithm>

TLayoutWarning::TLayoutWarning(ListingKind kind, TPageSource& pages, int itemsToRead)
    : kind_(Listing(kind)),
      reader_(ReaderOf(kind)),
      watch_(pages, reader_.Pages()),
      itemsToWatch_(std::min(itemsToRead, kLayoutWatchItems)) {
  if (itemsToWatch_ <= 0) watch_.StopWatching();
}

void TLayoutWarning::RowWritten(const std::vector<std::string>& row) {
  if (itemsRead_ < itemsToWatch_ && KeyColumnsFilled(kind_, row)) rowWithKeys_ = true;
}

std::string TLayoutWarning::ItemRead() {
  if (itemsRead_ >= itemsToWatch_ || ++itemsRead_ < itemsToWatch_) return {};
  watch_.StopWatching();
  const std::vector<TPageSeen>& seen = watch_.Seen();
  const bool pagesArrived = std::any_of(seen.begin(), seen.end(), [](const TPageSeen& page) { return !page.Blank; });
  if (!pagesArrived || rowWithKeys_) return {};
  const std::vector<std::string> missing = MissingKeyMarkers(reader_.Pages(), seen);
  return missing.empty() ? std::string() : LayoutChangedNotice(missing);
}

bool KeyColumnsFilled(const TListingKindInfo& kind, const std::vector<std::string>& row) {
  return std::all_of(kind.KeyColumns.begin(), kind.KeyColumns.end(), [&](int column) {
    return static_cast<std::size_t>(column) < row.size() && !row[static_cast<std::size_t>(column)].empty();
  });
}

std::vector<std::string> MissingKeyMarkers(const std::vector<TReaderPage>& pages, const std::vector<TPageSeen>& seen) {
  std::vector<std::string> missing;
  for (const TReaderPage& page : pages) {
    for (std::size_t m = 0; m < page.Markers.size(); ++m) {
      if (page.Markers[m].Use != TMarkerUse::Key) continue;
      const bool shown =
          std::any_of(seen.begin(), seen.end(), [&](const TPageSeen& s) { return s.Page == &page && s.Found[m]; });
      const std::string name = MarkerName(page.Markers[m]);
      if (!shown && std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
    }
  }
  return missing;
}

std::string LayoutChangedNotice(const std::vector<std::string>& missingMarkers) {
  std::string names;
  for (const std::string& name : missingMarkers) names += (names.empty() ? "" : "、") + name;
  return "ページの形式が変わった可能性があります: " + names;
}
