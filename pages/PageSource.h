#pragma once

// Where the readers' and the maintenance commands' pages come from: the
// sites through a download session (NetworkPageSource.h), or pages a test
// holds in memory.

#include <string>

#include "common/HttpFetch.h"
#include "common/TextLines.h"
#include "pages/PageLoader.h"

class TPageSource {
 public:
  virtual ~TPageSource() = default;

  // The lines of the page at url (GET). Anything but Loaded leaves lines
  // empty.
  virtual TPageLoad GetPage(const std::string& url, TTextLines& lines) = 0;

  // The lines of the answer to post, as GetPage gives them.
  virtual TPageLoad PostPage(const THttpPost& post, TTextLines& lines) = 0;

  // Why the last page was FileFailed (UTF-8).
  virtual std::string FileFailure() { return {}; }

  // The HTTP status the last page that was Loaded came with: 404 for a page
  // not found, whose (empty or error) body is read all the same.
  virtual int LastHttpStatus() const { return 200; }
};
