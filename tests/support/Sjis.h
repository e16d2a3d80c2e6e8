#pragma once

// Tests write their Japanese text in UTF-8 and turn it into the CP932 bytes
// the core works on through this one helper.

#include <string>

#include "common/CodePage.h"

inline std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }
