// The code-page backend over iconv (glibc), with its own descriptors per
// thread; the process locale is never changed.

#include <algorithm>
#include <cerrno>

#include <iconv.h>

#include "common/CodePageBackend.h"

namespace {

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

// Each direction also has one descriptor for the whole process, opened with
// the first and never closed before the program ends: glibc unloads a
// converter's module with its last descriptor, so without it two threads
// that end together would unload and load modules at once as they close
// their own, under a lock of the loader that the thread sanitizer cannot
// see.
iconv_t EucJpDecoder() {
  static const TIconv keepLoaded(kUtf32, "EUC-JP");
  thread_local TIconv cd(kUtf32, "EUC-JP");
  return cd.Ok() ? cd.Get() : nullptr;
}

iconv_t Cp932Decoder() {
  static const TIconv keepLoaded(kUtf32, "CP932");
  thread_local TIconv cd(kUtf32, "CP932");
  return cd.Ok() ? cd.Get() : nullptr;
}

iconv_t Cp932Encoder() {
  static const TIconv keepLoaded("CP932", kUtf32);
  thread_local TIconv cd("CP932", kUtf32);
  return cd.Ok() ? cd.Get() : nullptr;
}

}  // namespace

bool CodePageAvailable(TLegacyCodePage codePage) {
  return (codePage == TLegacyCodePage::Cp932 ? Cp932Decoder() : EucJpDecoder()) != nullptr;
}

std::u32string DecodeLenient(TLegacyCodePage codePage, std::string_view in) {
  iconv_t cd = codePage == TLegacyCodePage::Cp932 ? Cp932Decoder() : EucJpDecoder();
  if (cd == nullptr) return {};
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
    const std::size_t skip = std::min(inLeft, InvalidCharLength(codePage, std::string_view(inPtr, inLeft)));
    inPtr += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - outLeft / sizeof(char32_t));
  return out;
}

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
