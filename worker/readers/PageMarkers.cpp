/*
 * Matches a reader's declared marks against downloaded pages. PageOf picks which declared page a
 * request fetched, and MarkersOnPage tests every mark of that page against the page's lines.
 * Non-ASCII labels are compared in CP932, so the page's lines are converted from the page's own
 * encoding first.
 */
#include "worker/readers/PageMarkers.h"

#include <algorithm>

#include "common/CodePage.h"
#include "common/PageText.h"

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string LineAsCp932(std::string_view line, TPageEncoding encoding) {
  switch (encoding) {
    case TPageEncoding::EucJp:
      return EucJpToAnsi(line);
    case TPageEncoding::Utf8:
      return Utf8ToCp932(line);
    case TPageEncoding::Cp932:
      break;
  }
  // A CP932 page is already in the labels' encoding and is returned unchanged.
  return std::string(line);
}

}  // namespace

std::string MarkerName(const TPageMarker& marker) { return *marker.Text != '\0' ? marker.Text : marker.Opening; }

TPageMarker LabelMarker(const TLabelMarker& label) { return {kLabelOpening, label.LabelUtf8, label.Use}; }

const TReaderPage* PageOf(const std::vector<TReaderPage>& pages, bool post, const std::string& urlOrPath) {
  for (const TReaderPage& page : pages) {
    // Matches a piece of the URL or path, and the first matching page in declaration order wins.
    if (page.Post == post && urlOrPath.find(page.Path) != std::string::npos) return &page;
  }
  return nullptr;
}

std::vector<bool> MarkersOnPage(const TReaderPage& page, const TTextLines& lines) {
  // Labels are compared as the readers compare them: in CP932.
  std::vector<std::string> texts;
  bool anyLabel = false;
  for (const TPageMarker& marker : page.Markers) {
    const bool ascii = IsAscii(marker.Text);
    // A page whose marks are all ASCII never has its lines converted.
    anyLabel = anyLabel || !ascii;
    texts.push_back(ascii ? marker.Text : Utf8ToCp932(marker.Text));
  }
  std::vector<bool> found(page.Markers.size(), false);
  for (const std::string_view line : lines) {
    const std::string converted = anyLabel ? LineAsCp932(line, page.Encoding) : std::string();
    for (std::size_t m = 0; m < page.Markers.size(); ++m) {
      // A mark found once stays found, so later lines only test the marks still missing.
      if (found[m]) continue;
      const bool ascii = IsAscii(page.Markers[m].Text);
      // The mark is rebuilt with the CP932 text; texts must not change while this pointer is used.
      const TPageMarker marker{page.Markers[m].Opening, texts[m].c_str(), page.Markers[m].Use};
      found[m] = HasMarker(ascii ? line : std::string_view(converted), marker);
    }
  }
  return found;
}
