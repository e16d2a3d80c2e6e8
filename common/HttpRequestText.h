#pragma once

// What both download backends send, byte for byte: the user agents, the
// GET's header block and the URL as it goes on the wire. A POST's header
// lines come from whoever posts it.

#include <string>

namespace http_request {

inline constexpr const char* kGetUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:73.0) Gecko/20100101 Firefox/73.0";
inline constexpr const char* kPostUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:106.0) Gecko/20100101 Firefox/106.0";

inline constexpr const char* kGetHeaders[] = {
    "Accept: */*",
    "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
    "Accept-Encoding: none",
    "Connection: keep-alive",
};

}  // namespace http_request

// The URL with the bytes a URL may not hold percent-encoded, as the
// browsers' network layers send them (page values can hold blanks or
// Shift_JIS bytes); "%" and the reserved characters stay as they are.
std::string EscapeUnsafeUrlBytes(const std::string& url);
