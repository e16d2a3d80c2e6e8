#pragma once

// Reading a downloaded page or a text file as lines, the way the pages are
// scanned: CR LF, LF or a lone CR ends a line, and a line break at the very
// end adds no empty last line. Bytes are kept as they are.

#include <filesystem>
#include <string_view>

#include "common/SjisText.h"

// The lines of text. SplitLines("a\r\nb\rc\n") == {"a", "b", "c"}.
TStringList SplitLines(std::string_view text);

// The lines of the file at path; false (and no lines) when it cannot be read.
bool LoadLines(const std::filesystem::path& path, TStringList& lines);
