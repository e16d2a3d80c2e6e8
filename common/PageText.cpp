#include "common/PageText.h"

#include "common/CodePage.h"

std::string StripTags(std::string_view text) {
  // A tag runs from a "<" to the first ">" after it (so "<" inside a tag is
  // part of it). Once a "<" has no ">" after it, no later "<" has one either.
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('<', i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) break;
    result.append(text.substr(i, open - i));
    i = close + 1;
  }
  result.append(text.substr(i));
  return result;
}

void SplitText(std::string_view source, std::string_view delimiter, TStringList& list) {
  std::size_t p = 0;
  while (p < source.size()) {
    const std::size_t found = delimiter.empty() ? std::string_view::npos : SjisFind(source, delimiter, p);
    if (found == std::string_view::npos) {
      list.emplace_back(source.substr(p));
      return;
    }
    if (found > p) list.emplace_back(source.substr(p, found - p));
    p = found + delimiter.size();
  }
}

std::string NormalizeDigits(std::string_view text) {
  // The order matters only in that "?" goes first; the full-width forms are
  // the CP932 pairs 0x82 0x4F (０) to 0x82 0x58 (９) and 0x81 0x7C (－).
  static const char* const kReplacements[][2] = {
      {"?", "-"},        {"\x81\x7C", "-"}, {"\x82\x50", "1"}, {"\x82\x51", "2"}, {"\x82\x52", "3"}, {"\x82\x53", "4"},
      {"\x82\x54", "5"}, {"\x82\x55", "6"}, {"\x82\x56", "7"}, {"\x82\x57", "8"}, {"\x82\x58", "9"}, {"\x82\x4F", "0"},
  };
  std::string result(text);
  for (const auto& [from, to] : kReplacements) result = ReplaceText(result, from, to);
  return result;
}

std::string EucJpToAnsi(std::string_view eucJp) {
  const std::size_t zero = eucJp.find('\0');
  return EucJpToCp932(eucJp.substr(0, zero));
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded form of one piece: its first four bytes read as a code unit
// (hex digits up to the first other byte, none giving 0), the character
// trimmed, then the rest of the piece. The piece itself when that is empty.
std::string DecodePiece(std::string_view piece) {
  const std::string_view code = piece.substr(0, 4);
  const std::string_view rest = piece.size() > 4 ? piece.substr(4) : std::string_view();
  unsigned value = 0;
  for (char c : code) {
    const int digit = HexDigitValue(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  std::string decoded = Trim(Utf16UnitToCp932(static_cast<char16_t>(value)));
  decoded.append(rest);
  return decoded.empty() ? std::string(piece) : decoded;
}

}  // namespace

std::string DecodeUnicodeEscapes(std::string_view text) {
  const std::string commas = ReplaceText(text, "\\u", ",");
  std::string result;
  // Unlike SplitText, empty pieces count here; they add nothing.
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = SjisFind(commas, ",", start);
    const std::string_view piece =
        std::string_view(commas).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) result += DecodePiece(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return result;
}
