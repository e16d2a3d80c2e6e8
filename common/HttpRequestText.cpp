#include "common/HttpRequestText.h"

#include <cstring>

std::string EscapeUnsafeUrlBytes(const std::string& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(url.size());
  for (char ch : url) {
    const auto b = static_cast<unsigned char>(ch);
    if (b <= 0x20 || b >= 0x7F || std::strchr("\"<>\\^`{|}", ch) != nullptr) {
      escaped += '%';
      escaped += kHex[b >> 4];
      escaped += kHex[b & 0x0F];
    } else {
      escaped += ch;
    }
  }
  return escaped;
}
