#include "worker/pagecheck/LayoutWarning.h"

#include <algorithm>
#include <string_view>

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

TLayoutNotice TLayoutWarning::ItemRead() {
  if (itemsRead_ >= itemsToWatch_ || ++itemsRead_ < itemsToWatch_) return {};
  watch_.StopWatching();
  const std::vector<TPageSeen>& seen = watch_.Seen();
  const bool pagesArrived = std::any_of(seen.begin(), seen.end(), [](const TPageSeen& page) { return !page.Blank; });
  if (!pagesArrived || rowWithKeys_) return {};
  std::vector<std::string> pageNames;
  const std::vector<std::string> missing = MissingKeyMarkers(reader_.Pages(), seen, &pageNames);
  return missing.empty() ? TLayoutNotice{} : LayoutChangedNotice(kind_, pageNames, missing);
}

bool KeyColumnsFilled(const TListingKindInfo& kind, const std::vector<std::string>& row) {
  return std::all_of(kind.KeyColumns.begin(), kind.KeyColumns.end(), [&](int column) {
    return static_cast<std::size_t>(column) < row.size() && !row[static_cast<std::size_t>(column)].empty();
  });
}

std::vector<std::string> MissingKeyMarkers(const std::vector<TReaderPage>& pages, const std::vector<TPageSeen>& seen,
                                           std::vector<std::string>* pageNames) {
  std::vector<std::string> missing;
  for (const TReaderPage& page : pages) {
    for (std::size_t m = 0; m < page.Markers.size(); ++m) {
      if (page.Markers[m].Use != TMarkerUse::Key) continue;
      const bool shown =
          std::any_of(seen.begin(), seen.end(), [&](const TPageSeen& s) { return s.Page == &page && s.Found[m]; });
      if (shown) continue;
      const std::string name = MarkerName(page.Markers[m]);
      if (std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
      // A page that never came missed its marks for an earlier one.
      const bool arrived =
          std::any_of(seen.begin(), seen.end(), [&](const TPageSeen& s) { return s.Page == &page && !s.Blank; });
      if (pageNames != nullptr && arrived &&
          std::find(pageNames->begin(), pageNames->end(), page.NameUtf8) == pageNames->end()) {
        pageNames->push_back(page.NameUtf8);
      }
    }
  }
  return missing;
}

TLayoutNotice LayoutChangedNotice(const TListingKindInfo& kind, const std::vector<std::string>& pageNames,
                                  const std::vector<std::string>& missingMarkers) {
  // "ヤマト 宅急便センター" and "一覧ページ" read as 宅急便センターの一覧.
  std::string what = kind.CaptionUtf8;
  what = what.substr(what.find(' ') + 1);
  std::string pages;
  for (std::string name : pageNames) {
    constexpr std::string_view kPage = "ページ";
    if (name.size() > kPage.size() && name.ends_with(kPage)) name.resize(name.size() - kPage.size());
    pages += (pages.empty() ? "" : "・") + name;
  }
  if (!pages.empty()) what += "の" + pages;
  std::string names;
  for (const std::string& name : missingMarkers) names += (names.empty() ? "" : "、") + name;
  return {"サイトのページの形式が変わった可能性があります（" + what + "）。ログに詳細があります。",
          "見つからない目印: " + names};
}
