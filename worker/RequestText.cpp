#include "worker/RequestText.h"

#include <cstring>

#include "common/CodePage.h"

std::string FormUrlEncode(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    const bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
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

std::size_t WorkItemFieldCount(OutputKind kind) { return kind == OutputKind::YamatoAreaStores ? 4 : 5; }

std::string WorkItemRequest(OutputKind kind, const TStringList& fields) {
  switch (kind) {
    case OutputKind::YamatoCenters:
      return "&type=AddrL&adcd=" + fields[2];
    case OutputKind::YamatoAreaStores:
      // A byte-exact test: the query is form-encoded text.
      if (fields[3].find("ACTID=") != std::string::npos) return fields[3];
      return "ACTID=JSP_SNAL0020&KEN=" + FormUrlEncode(fields[0]) + "&SIK_NM=" + FormUrlEncode(fields[1]) +
             fields[3];
    case OutputKind::SagawaBranches:
      return "&lat=" + fields[3] + "&lon=" + fields[4] + "&store_type=1%2C2%2C3&tod=" +
             FormUrlEncode(Cp932ToUtf8(fields[0])) + "&shk=" + FormUrlEncode(Cp932ToUtf8(fields[1]));
  }
  return {};
}
