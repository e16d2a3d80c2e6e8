#pragma once

// UTF-8 text, as the window's logic speaks it, to and from the UTF-16 of
// the Win32 calls.

#include <string>
#include <string_view>

// utf8 as UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);

// UTF-16 text as UTF-8.
std::string Utf8FromWide(std::wstring_view wide);
