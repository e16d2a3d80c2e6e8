#include "common/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <iconv.h>

#include "common/SjisText.h"

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

// One iconv descriptor per direction and thread: a descriptor carries state
// and must not be shared between threads, and opening one per call is slow.
class TIconv {
 public:
  TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~TIconv() {
    if (Ok()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Code points are kept in the machine's byte order as UTF-32.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* kUtf32 = "UTF-32LE";
#else
constexpr const char* kUtf32 = "UTF-32BE";
#endif

iconv_t EucJpDecoder() {
  thread_local TIconv cd(kUtf32, "EUC-JP");
  return cd.Ok() ? cd.Get() : nullptr;
}

iconv_t Cp932Decoder() {
  thread_local TIconv cd(kUtf32, "CP932");
  return cd.Ok() ? cd.Get() : nullptr;
}

iconv_t Cp932Encoder() {
  thread_local TIconv cd("CP932", kUtf32);
  return cd.Ok() ? cd.Get() : nullptr;
}

// How many bytes an undecodable character takes, so that the bytes after it
// are read from a character boundary: a well-formed pair (or triple) of a
// character the table lacks goes as a whole, a stray byte alone.
using TInvalidLength = std::size_t (*)(std::string_view rest);

std::size_t EucJpInvalidLength(std::string_view rest) {
  const auto at = [&](std::size_t i) { return i < rest.size() ? static_cast<unsigned char>(rest[i]) : 0u; };
  const auto inRow = [](unsigned b) { return b >= 0xA1 && b <= 0xFE; };
  if (inRow(at(0)) && inRow(at(1))) return 2;                   // JIS X 0208 area
  if (at(0) == 0x8E && inRow(at(1))) return 2;                  // half-width katakana
  if (at(0) == 0x8F && inRow(at(1)) && inRow(at(2))) return 3;  // JIS X 0212 area
  return 1;
}

std::size_t Cp932InvalidLength(std::string_view rest) {
  if (rest.size() < 2 || !IsSjisLeadByte(static_cast<unsigned char>(rest[0]))) return 1;
  const auto trail = static_cast<unsigned char>(rest[1]);
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 2 : 1;
}

// Decodes bytes to code points; an undecodable character becomes U+FFFD and
// decoding goes on after it, a sequence cut off at the end becomes U+FFFD.
std::u32string DecodeLenient(iconv_t cd, std::string_view in, TInvalidLength invalidLength) {
  // Every code point consumes at least one input byte, so this never overflows.
  std::u32string out(in.size(), U'\0');
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size() * sizeof(char32_t);
  while (inLeft > 0) {
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    const int error = errno;
    if (error != EILSEQ && error != EINVAL) break;
    *reinterpret_cast<char32_t*>(outPtr) = kReplacementChar;
    outPtr += sizeof(char32_t);
    outLeft -= sizeof(char32_t);
    if (error == EINVAL) break;  // incomplete sequence at the end
    const std::size_t skip = std::min(inLeft, invalidLength(std::string_view(inPtr, inLeft)));
    inPtr += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - outLeft / sizeof(char32_t));
  return out;
}

// The CP932 form of one code point through iconv: 1 or 2 bytes, or none.
std::string EncodeOneCp932(char32_t cp) {
  iconv_t cd = Cp932Encoder();
  if (cd == nullptr) return {};
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[8];
  char* inPtr = reinterpret_cast<char*>(&cp);
  std::size_t inLeft = sizeof(cp);
  char* outPtr = out;
  std::size_t outLeft = sizeof(out);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
  return std::string(out, sizeof(out) - outLeft);
}

// Each code point of the basic plane is looked up through iconv once and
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

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = Utf8SequenceLength(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string Cp932ToUtf8(std::string_view sjis) {
  iconv_t cd = Cp932Decoder();
  if (cd == nullptr) return {};
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  for (char32_t cp : DecodeLenient(cd, sjis, Cp932InvalidLength)) AppendUtf8(out, cp);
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
  iconv_t decoder = EucJpDecoder();
  if (decoder == nullptr || Cp932Encoder() == nullptr) return {};
  return EncodeCp932(DecodeLenient(decoder, eucJp, EucJpInvalidLength), "?");
}

std::string Utf16UnitToCp932(char16_t unit) {
  if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return {};
  const char32_t cp = unit;
  return EncodeCp932(std::u32string_view(&cp, 1), {});
}
