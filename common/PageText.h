#pragma once

// The text utilities shared by every page reader. All text is CP932 bytes.

#include <string>
#include <string_view>

#include "common/SjisText.h"

// The text with every "<...>" tag removed: from a "<" to the next ">".
// A "<" without a later ">" stays with the rest of the text.
// StripTags("a < b <i>c") == "a c".
std::string StripTags(std::string_view text);

// Appends to list the non-empty pieces of source between occurrences of
// delimiter; the list is not cleared first. An empty delimiter appends the
// whole source. SplitText(",a,,b,", ",", list) appends "a" and "b".
void SplitText(std::string_view source, std::string_view delimiter, TStringList& list);

// The text with "?" and the full-width hyphen made "-" and the full-width
// digits made ASCII. NormalizeDigits("〒１２３－４５６７") == "〒123-4567".
std::string NormalizeDigits(std::string_view text);

// EUC-JP bytes, read up to the first zero byte, as CP932 text.
std::string EucJpToAnsi(std::string_view eucJp);

// Decodes the "\uXXXX" escapes of a JSON text into CP932. The text is cut at
// every "\u" and at every ","; each piece's first four bytes are read as a
// hexadecimal code unit. DecodeUnicodeEscapes("\\u6771\\u4eac") == "東京".
std::string DecodeUnicodeEscapes(std::string_view text);
