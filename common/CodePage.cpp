#include "common/CodePage.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <iconv.h>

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

// Decodes bytes to code points; an invalid byte becomes U+FFFD and decoding
// goes on with the next byte, a sequence cut off at the end becomes U+FFFD.
std::u32string DecodeLenient(iconv_t cd, std::string_view in) {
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
    ++inPtr;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - outLeft / sizeof(char32_t));
  return out;
}

// Encodes code points as CP932; a code point without a CP932 form becomes
// `unmappable` (which may be empty).
std::string EncodeCp932(iconv_t cd, std::u32string_view in, std::string_view unmappable) {
  // A CP932 character is at most two bytes.
  std::string out(in.size() * 2 + unmappable.size() * in.size(), '\0');
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = reinterpret_cast<char*>(const_cast<char32_t*>(in.data()));
  std::size_t inLeft = in.size() * sizeof(char32_t);
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    for (char c : unmappable) {
      *outPtr++ = c;
      --outLeft;
    }
    inPtr += sizeof(char32_t);
    inLeft -= sizeof(char32_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - outLeft);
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
    return inRange(byte(1), lo, hi) && inRange(byte(2), 0x80, 0xBF) && inRange(byte(3), 0x80, 0xBF)
               ? 4
               : 0;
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
  for (char32_t cp : DecodeLenient(cd, sjis)) AppendUtf8(out, cp);
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::u32string codePoints;
  codePoints.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t len = Utf8SequenceLength(utf8, i);
    if (len == 0) return {};
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i + k])); };
    switch (len) {
      case 1: codePoints += b(0); break;
      case 2: codePoints += ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
      case 3: codePoints += ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
      default:
        codePoints += ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
    i += len;
  }
  iconv_t cd = Cp932Encoder();
  if (cd == nullptr) return {};
  return EncodeCp932(cd, codePoints, "?");
}

std::string EucJpToCp932(std::string_view eucJp) {
  iconv_t decoder = EucJpDecoder();
  iconv_t encoder = Cp932Encoder();
  if (decoder == nullptr || encoder == nullptr) return {};
  return EncodeCp932(encoder, DecodeLenient(decoder, eucJp), "?");
}

std::string Utf16UnitToCp932(char16_t unit) {
  if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return {};
  iconv_t cd = Cp932Encoder();
  if (cd == nullptr) return {};
  const char32_t cp = unit;
  return EncodeCp932(cd, std::u32string_view(&cp, 1), {});
}
