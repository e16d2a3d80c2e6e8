/*
 * Encodes in one pass, reserving three output bytes per input byte, the most any byte can take.
 */
#include "worker/readers/FormUrlEncode.h"

#include <cstring>

std::string FormUrlEncode(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    const bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    // strchr would match a zero byte against the terminator, so the b != 0 test sends it to "%00".
    if (alnum || (b != 0 && std::strchr("*@._-$!'()", b) != nullptr)) {
      encoded += ch;
    } else if (b == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 0x0F];
    }
  }
  return encoded;
}
