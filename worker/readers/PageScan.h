#pragma once

// How the scrapers look at one line of a page.

#include <string>
#include <string_view>

#include "common/SjisText.h"

// True when the first three bytes of the trimmed line are mark ("<td", "<a ").
inline bool OpensWith(std::string_view line, std::string_view mark) { return Trim(line).compare(0, 3, mark) == 0; }

// Bytes 2 to 4 of the trimmed line: "/td" for a line that opens "</td>".
inline std::string ClosingMark(std::string_view line) {
  const std::string trimmed = Trim(line);
  return trimmed.size() > 1 ? trimmed.substr(1, 3) : std::string();
}
