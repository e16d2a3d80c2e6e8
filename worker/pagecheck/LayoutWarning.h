#pragma once

// A job's early word that a carrier may have changed its pages: when the
// first work items of a run (kLayoutWatchItems, or all of them if fewer)
// downloaded pages but gave no row with its key columns filled, and a key
// mark of the reader was on none of those pages, the job says so once and
// goes on. A layout change otherwise shows only at the end of a long job,
// as a file without rows.

#include <string>
#include <vector>

#include "worker/kinds/ListingKinds.h"
#include "worker/pagecheck/MarkerWatch.h"
#include "worker/readers/Readers.h"

inline constexpr int kLayoutWatchItems = 10;

class TLayoutWarning {
 public:
  // Watches the pages the reader of kind reads through pages, for the first
  // of the itemsToRead work items of this run.
  TLayoutWarning(ListingKind kind, TPageSource& pages, int itemsToRead);

  // The pages for the reader.
  TPageSource& Pages() { return watch_; }
  // Sees a row the reader wrote.
  void RowWritten(const std::vector<std::string>& row);
  // After each work item the reader read: the notice (UTF-8) when the last
  // watched item completes the picture of a changed layout, else "".
  std::string ItemRead();

 private:
  const TListingKindInfo& kind_;
  const TListingReader& reader_;
  TMarkerWatch watch_;
  int itemsToWatch_;
  int itemsRead_ = 0;
  bool rowWithKeys_ = false;
};

// True when every key column of row is filled.
bool KeyColumnsFilled(const TListingKindInfo& kind, const std::vector<std::string>& row);

// The key marks of the reader's pages that no page of seen showed (their
// names, each once, in the order the pages list them).
std::vector<std::string> MissingKeyMarkers(const std::vector<TReaderPage>& pages, const std::vector<TPageSeen>& seen);

// 「ページの形式が変わった可能性があります: 」 and the marks, joined by "、".
std::string LayoutChangedNotice(const std::vector<std::string>& missingMarkers);
