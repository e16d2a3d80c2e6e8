#pragma once

// The marks a reader finds its data by on a carrier's page. Each reader
// declares its marks once, in its header, and reads its pages with them;
// the site check and a job's watch for changed pages look for the same
// marks, so neither can drift from the reader.

#include <string>
#include <string_view>
#include <vector>

#include "common/TextLines.h"

// What a mark means to the reader.
enum class TMarkerUse {
  // A sound page set shows it even for an area without offices; pages that
  // lack it have changed (the job's warning, the site check).
  Key,
  // Every sound page of its kind shows it (the site check).
  Required,
  // Only some offices have it (a parking icon, a fax number): reported only.
  Optional,
  // A page that shows it only leads to the next page (a form of the
  // address-list search); the other marks belong to the page a chain ends at.
  LeadsOn,
};

struct TPageMarker {
  // The first three bytes of the trimmed line ("<td"), or "" for any line.
  const char* Opening;
  // What the line holds: ASCII, or a label in UTF-8; "" for any text.
  const char* Text;
  TMarkerUse Use;
};

// The opening of a detail table's label line.
inline constexpr char kLabelOpening[] = "<th";

// A detail-table label, its CSV column and what it means to the reader.
struct TLabelMarker {
  const char* LabelUtf8;
  int Column;
  TMarkerUse Use;
};

// How a page's bytes are encoded, to compare its lines with labels.
enum class TPageEncoding { EucJp, Cp932, Utf8 };

// One page a reader downloads.
struct TReaderPage {
  const char* NameUtf8;  // "一覧ページ"
  bool Post = false;     // a form POST (the branch search), else a GET
  // What tells the page: a piece of its URL, or the path of the POST.
  const char* Path;
  TPageEncoding Encoding;
  std::vector<TPageMarker> Markers;
};

// True when the line opens with the mark's opening and holds its text (the
// reader's own test, on the line as downloaded).
inline bool HasMarker(std::string_view line, const TPageMarker& marker) {
  return (*marker.Opening == '\0' || Trim(line).compare(0, 3, marker.Opening) == 0) &&
         (*marker.Text == '\0' || SjisContains(line, marker.Text));
}

// The mark as a user reads it: its text, or its opening when it has none.
std::string MarkerName(const TPageMarker& marker);

// The detail-table label as a mark on a line opening kLabelOpening.
TPageMarker LabelMarker(const TLabelMarker& label);

// The page of pages that a GET of url (post false) or a POST to path (post
// true) downloads; null when none is.
const TReaderPage* PageOf(const std::vector<TReaderPage>& pages, bool post, const std::string& urlOrPath);

// For each mark of page, whether a line of lines shows it; labels are
// compared in CP932 after the page's encoding is converted.
std::vector<bool> MarkersOnPage(const TReaderPage& page, const TTextLines& lines);
