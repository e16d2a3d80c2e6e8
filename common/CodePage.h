#pragma once

// Code-page conversions at the edges of the core: pages arrive in EUC-JP,
// Shift_JIS or UTF-8, the window and file names speak UTF-8, and the core
// keeps CP932 bytes. None of these changes the process locale.
//
// A character that has no CP932 form becomes "?" (0x3F), as the Windows
// conversion with its default character does; later code relies on that
// "?" and turns it into "～" or "-".

#include <string>
#include <string_view>

// CP932 text as UTF-8; a byte sequence that is not CP932 becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view sjis);

// UTF-8 text as CP932. Text that is not well-formed UTF-8 gives the empty
// text; a character without a CP932 form gives "?".
std::string Utf8ToCp932(std::string_view utf8);

// Appends utf8 as CP932 to out, as Utf8ToCp932 converts it; on text that
// is not well-formed UTF-8 appends nothing and returns false.
bool AppendUtf8AsCp932(std::string& out, std::string_view utf8);

// EUC-JP bytes as CP932. An invalid EUC-JP sequence is replaced and a
// character without a CP932 form (a JIS X 0212 kanji, say) gives "?".
// Gives the empty text when the conversion is not available at all.
std::string EucJpToCp932(std::string_view eucJp);

// The CP932 bytes of one UTF-16 code unit; empty for 0, for a lone
// surrogate half and for a character without a CP932 form.
std::string Utf16UnitToCp932(char16_t unit);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut-off sequence).
bool IsWellFormedUtf8(std::string_view text);

// text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, for showing a name the system gave as bytes:
// WellFormedUtf8("a\x93\x8C.csv") == "a\uFFFD\uFFFD.csv".
std::string WellFormedUtf8(std::string_view text);
