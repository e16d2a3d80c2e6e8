#pragma once

// A page source that looks at each page on its way to the reader: which of
// the reader's pages it is and which of that page's marks it shows. The
// pages themselves pass through untouched.

#include <string>
#include <vector>

#include "pages/PageSource.h"
#include "worker/readers/PageMarkers.h"

// One page that arrived.
struct TPageSeen {
  std::string Request;      // "GET <url>" or "POST <path of the url>"
  const TReaderPage* Page;  // null: none of the reader's pages
  std::vector<bool> Found;  // for each mark of Page
  bool Blank;               // no text at all: it shows nothing of a layout
};

class TMarkerWatch : public TPageSource {
 public:
  // Watches the pages of pages for the marks of readerPages.
  TMarkerWatch(TPageSource& pages, const std::vector<TReaderPage>& readerPages);

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override;
  TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override;
  std::string FileFailure() override { return pages_.FileFailure(); }
  int LastHttpStatus() const override { return pages_.LastHttpStatus(); }

  // The pages that arrived while watching, in order.
  const std::vector<TPageSeen>& Seen() const { return seen_; }
  // Stops looking at pages (and keeping them); the pages go on passing.
  void StopWatching() { watching_ = false; }

 private:
  void Look(bool post, const std::string& urlOrPath, const TTextLines& lines);

  TPageSource& pages_;
  const std::vector<TReaderPage>& readerPages_;
  std::vector<TPageSeen> seen_;
  bool watching_ = true;
};
