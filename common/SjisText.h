#pragma once

// Byte-level helpers for text held in code page 932 (Shift_JIS with the
// Windows extensions). All core text is a std::string of CP932 bytes.
//
// Byte ranges of CP932:
//   0x00-0x7F  single byte (ASCII)
//   0x80       single byte (unassigned)
//   0x81-0x9F  lead byte of a double-byte character
//   0xA0-0xDF  single byte (0xA1-0xDF half-width katakana)
//   0xE0-0xFC  lead byte of a double-byte character
//   0xFD-0xFF  single byte (unassigned)
// The second byte of a double-byte character lies in 0x40-0x7E or 0x80-0xFC,
// so it can equal an ASCII letter, "\" (0x5C) or "|" (0x7C), but never a
// control byte, a blank, "<", ">", "?" or a digit.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// An ordered list of CP932 strings: pieces of a split, work-list entries,
// area-list items (a page's lines are a TTextLines, TextLines.h).
using TStringList = std::vector<std::string>;

// True when b starts a double-byte character.
constexpr bool IsSjisLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Byte length of the character that starts at text[i]: 2 for a lead byte with
// a byte after it, else 1 (a lead byte at the very end stands alone).
inline std::size_t SjisCharLength(std::string_view text, std::size_t i) {
  return IsSjisLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// 0-based index of the first exact match of needle at or after `from` that
// does not begin on the second byte of a double-byte character; npos when
// there is none. `from` must itself be a character boundary. An empty needle
// is never found.
std::size_t SjisFind(std::string_view text, std::string_view needle, std::size_t from = 0);

// 1-based position of the first match by the SjisFind rule, 0 when none.
// SjisPos("東京都", "京") == 3.
inline std::size_t SjisPos(std::string_view text, std::string_view needle) {
  const std::size_t i = SjisFind(text, needle);
  return i == std::string_view::npos ? 0 : i + 1;
}

// True when text holds needle by the SjisFind rule.
inline bool SjisContains(std::string_view text, std::string_view needle) {
  return SjisFind(text, needle) != std::string_view::npos;
}

// Replaces every occurrence of `from` by `to`, left to right without overlap;
// a match begins only on a character boundary, and single-byte ASCII letters
// compare without regard to case. ReplaceText("a<BR>b", "<br>", " ") == "a b".
std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to);

// Removes every occurrence of `what` by the ReplaceText rule.
inline std::string RemoveText(std::string_view text, std::string_view what) { return ReplaceText(text, what, {}); }

// Removes leading and trailing bytes of code 32 or less. The full-width
// blank "　" (0x81 0x40) stays.
std::string Trim(std::string_view text);

// True when a and b are equal with single-byte ASCII letters compared
// without regard to case (the second byte of a double-byte character must
// match exactly). SameText("tel", "TEL") is true.
bool SameText(std::string_view a, std::string_view b);

// The first `maxBytes` bytes of text, one byte fewer when the cut would fall
// between the two bytes of a double-byte character.
std::string_view SjisLeftBytes(std::string_view text, std::size_t maxBytes);
