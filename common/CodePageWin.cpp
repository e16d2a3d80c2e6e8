// The code-page backend on Windows: MultiByteToWideChar and
// WideCharToMultiByte with code page 932 (Shift_JIS) and 20932 (EUC-JP;
// 51932 is not a code page these functions take). Characters are decoded
// one at a time so that an undecodable one costs only itself; the forms of
// two-byte characters are kept once looked up.

#include <array>
#include <atomic>
#include <cstdint>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "common/CodePageBackend.h"
#include "common/SjisText.h"

namespace {

UINT CodePageNumber(TLegacyCodePage codePage) { return codePage == TLegacyCodePage::Cp932 ? 932 : 20932; }

// The length of the character that starts rest, as the code page frames it.
std::size_t CharLength(TLegacyCodePage codePage, std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (codePage == TLegacyCodePage::Cp932) return IsSjisLeadByte(lead) ? 2 : 1;
  if (lead == 0x8F) return 3;  // JIS X 0212
  return lead >= 0x80 ? 2 : 1;
}

// The code point of one character, or false when the table has none.
bool DecodeOne(UINT page, std::string_view bytes, char32_t& cp) {
  wchar_t wide[4];
  const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide, 4);
  if (n == 1) {
    cp = wide[0];
    return true;
  }
  if (n == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF) {
    cp = 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) + (static_cast<char32_t>(wide[1]) - 0xDC00);
    return true;
  }
  return false;
}

// Two-byte characters looked up once: 0 until then, else kKnown | code
// point, or kKnown | kNone when the table has none.
constexpr std::uint32_t kKnown = 0x80000000u;
constexpr std::uint32_t kNone = 0x40000000u;
std::array<std::atomic<std::uint32_t>, 0x10000> g_cp932Pairs;
std::array<std::atomic<std::uint32_t>, 0x10000> g_eucJpPairs;

bool DecodePair(TLegacyCodePage codePage, std::string_view bytes, char32_t& cp) {
  auto& pairs = codePage == TLegacyCodePage::Cp932 ? g_cp932Pairs : g_eucJpPairs;
  const std::size_t key = static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
  std::uint32_t entry = pairs[key].load(std::memory_order_relaxed);
  if (entry == 0) {
    char32_t found = 0;
    entry = kKnown | (DecodeOne(CodePageNumber(codePage), bytes, found) ? found : kNone);
    pairs[key].store(entry, std::memory_order_relaxed);
  }
  if ((entry & kNone) != 0) return false;
  cp = entry & 0x1FFFFFu;
  return true;
}

}  // namespace

bool CodePageAvailable(TLegacyCodePage codePage) { return IsValidCodePage(CodePageNumber(codePage)) != 0; }

std::u32string DecodeLenient(TLegacyCodePage codePage, std::string_view in) {
  const UINT page = CodePageNumber(codePage);
  std::u32string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto lead = static_cast<unsigned char>(in[i]);
    if (lead < 0x80) {
      out += static_cast<char32_t>(lead);
      ++i;
      continue;
    }
    const std::size_t length = CharLength(codePage, in.substr(i));
    if (i + length > in.size()) {
      out += kReplacementChar;  // cut off at the end
      break;
    }
    const std::string_view bytes = in.substr(i, length);
    char32_t cp = 0;
    const bool decoded = length == 2 ? DecodePair(codePage, bytes, cp) : DecodeOne(page, bytes, cp);
    if (decoded) {
      out += cp;
      i += length;
    } else {
      out += kReplacementChar;
      i += InvalidCharLength(codePage, in.substr(i));
    }
  }
  return out;
}

std::string EncodeOneCp932(char32_t cp) {
  wchar_t wide[2];
  int units = 1;
  if (cp >= 0x10000) {
    wide[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    units = 2;
  } else {
    wide[0] = static_cast<wchar_t>(cp);
  }
  char out[8];
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, units, out, sizeof(out), nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return {};
  return std::string(out, static_cast<std::size_t>(n));
}
