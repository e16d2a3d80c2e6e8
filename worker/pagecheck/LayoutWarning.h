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

// The word that pages may have changed (UTF-8): Text for the user, Detail
// (the marks not found) for the log. Empty Text: nothing to say.
struct TLayoutNotice {
  std::string Text;
  std::string Detail;
};

class TLayoutWarning {
 public:
  // Watches the pages the reader of kind reads through pages, for the first
  // of the itemsToRead work items of this run.
  TLayoutWarning(ListingKind kind, TPageSource& pages, int itemsToRead);

  // The pages for the reader.
  TPageSource& Pages() { return watch_; }
  // Sees a row the reader wrote.
  void RowWritten(const std::vector<std::string>& row);
  // After each work item the reader read: the notice when the last watched
  // item completes the picture of a changed layout, else an empty one.
  TLayoutNotice ItemRead();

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
// names, each once, in the order the pages list them); pageNames, when
// given, gets the names of those of their pages that arrived, each once.
std::vector<std::string> MissingKeyMarkers(const std::vector<TReaderPage>& pages, const std::vector<TPageSeen>& seen,
                                           std::vector<std::string>* pageNames = nullptr);

// The notice for kind's pages named pageNames missing missingMarkers:
// 「サイトのページの形式が変わった可能性があります（宅急便センターの一覧）。ログに詳細があります。」
// and 「見つからない目印: 」 with the marks joined by "、".
TLayoutNotice LayoutChangedNotice(const TListingKindInfo& kind, const std::vector<std::string>& pageNames,
                                  const std::vector<std::string>& missingMarkers);
