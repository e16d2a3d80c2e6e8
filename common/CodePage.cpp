#include "common/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/CodePageBackend.h"
#include "common/SjisText.h"

namespace {

// Each code point of the basic plane is looked up through the platform once and
// its form kept here, which makes long conversions (work lists of a few
// hundred thousand localities) fast. An entry is 0 until looked up, then
// kKnown | length << 16 | bytes.
constexpr std::uint32_t kKnown = 0x80000000u;
std::atomic<std::uint32_t> g_cp932Forms[0x10000];

// Appends the CP932 form of cp to out, or `unmappable` when it has none.
void AppendCp932(std::string& out, char32_t cp, std::string_view unmappable) {
  if (cp >= 0x10000) {
    const std::string form = EncodeOneCp932(cp);
    out += form.empty() ? std::string(unmappable) : form;
    return;
  }
  std::uint32_t entry = g_cp932Forms[cp].load(std::memory_order_relaxed);
  if (entry == 0) {
    const std::string form = EncodeOneCp932(cp);
    entry = kKnown | static_cast<std::uint32_t>(form.size()) << 16;
    for (char c : form) entry = (entry & 0xFFFF0000u) | ((entry & 0xFFu) << 8) | static_cast<unsigned char>(c);
    g_cp932Forms[cp].store(entry, std::memory_order_relaxed);
  }
  const std::uint32_t length = (entry >> 16) & 0x3u;
  if (length == 0) {
    out += unmappable;
  } else if (length == 1) {
    out += static_cast<char>(entry & 0xFFu);
  } else {
    out += static_cast<char>((entry >> 8) & 0xFFu);
    out += static_cast<char>(entry & 0xFFu);
  }
}

// Encodes code points as CP932; a code point without a CP932 form becomes
// `unmappable` (which may be empty).
std::string EncodeCp932(std::u32string_view in, std::string_view unmappable) {
  std::string out;
  out.reserve(in.size() * 2);
  for (char32_t cp : in) AppendCp932(out, cp, unmappable);
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when it is not one
// (Unicode's table of well-formed byte sequences).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) -> unsigned {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x100;
  };
  const auto inRange = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) return 1;
  if (inRange(b0, 0xC2, 0xDF)) return inRange(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (inRange(b0, 0xE0, 0xEF)) {
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
    return inRange(byte(1), lo, hi) && inRange(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (inRange(b0, 0xF0, 0xF4)) {
    const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return inRange(byte(1), lo, hi) && inRange(byte(2), 0x80, 0xBF) && inRange(byte(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::size_t InvalidCharLength(TLegacyCodePage codePage, std::string_view rest) {
  const auto at = [&](std::size_t i) { return i < rest.size() ? static_cast<unsigned char>(rest[i]) : 0u; };
  if (codePage == TLegacyCodePage::EucJp) {
    const auto inRow = [](unsigned b) { return b >= 0xA1 && b <= 0xFE; };
    if (inRow(at(0)) && inRow(at(1))) return 2;                   // JIS X 0208 area
    if (at(0) == 0x8E && inRow(at(1))) return 2;                  // half-width katakana
    if (at(0) == 0x8F && inRow(at(1)) && inRow(at(2))) return 3;  // JIS X 0212 area
    return 1;
  }
  if (rest.size() < 2 || !IsSjisLeadByte(at(0))) return 1;
  const unsigned trail = at(1);
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 2 : 1;
}

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = Utf8SequenceLength(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string WellFormedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = Utf8SequenceLength(text, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view sjis) {
  if (!CodePageAvailable(TLegacyCodePage::Cp932)) return {};
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  for (char32_t cp : DecodeLenient(TLegacyCodePage::Cp932, sjis)) AppendUtf8(out, cp);
  return out;
}

bool AppendUtf8AsCp932(std::string& out, std::string_view utf8) {
  const std::size_t start = out.size();
  out.reserve(start + utf8.size());  // a CP932 character is never longer than its UTF-8
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Runs of ASCII are the same in both; most database values and page markers are.
    const std::size_t asciiEnd = std::find_if(utf8.begin() + static_cast<std::ptrdiff_t>(i), utf8.end(),
                                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
                                 utf8.begin();
    out.append(utf8.substr(i, asciiEnd - i));
    i = asciiEnd;
    if (i >= utf8.size()) break;
    const std::size_t len = Utf8SequenceLength(utf8, i);
    if (len == 0) {
      out.resize(start);
      return false;
    }
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i + k])); };
    char32_t cp = 0;
    switch (len) {
      case 2:
        cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        break;
      case 3:
        cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        break;
      default:
        cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
    AppendCp932(out, cp, "?");
    i += len;
  }
  return true;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendUtf8AsCp932(out, utf8);
  return out;
}

std::string EucJpToCp932(std::string_view eucJp) {
  if (!CodePageAvailable(TLegacyCodePage::EucJp) || !CodePageAvailable(TLegacyCodePage::Cp932)) return {};
  return EncodeCp932(DecodeLenient(TLegacyCodePage::EucJp, eucJp), "?");
}

std::string Utf16UnitToCp932(char16_t unit) {
  if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return {};
  const char32_t cp = unit;
  return EncodeCp932(std::u32string_view(&cp, 1), {});
}
