#pragma once

// Where the readers' pages come from: the carriers' sites through a
// download session (NetworkPageSource.h), or pages a test holds in memory.

#include <string>

#include "common/PageLoader.h"
#include "common/SjisText.h"

class TPageSource {
 public:
  virtual ~TPageSource() = default;

  // The lines of the page at url (GET). Anything but Loaded leaves lines
  // empty.
  virtual TPageLoad GetPage(const std::string& url, TStringList& lines) = 0;

  // The lines of the branch search's answer: a POST of the form body to
  // https://SagawaHost + path, with referrer.
  virtual TPageLoad PostPage(const std::string& body, const std::string& path, const std::string& referrer,
                             TStringList& lines) = 0;

  // Why the last page was FileFailed (UTF-8).
  virtual std::string FileFailure() { return {}; }
};
