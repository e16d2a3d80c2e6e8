#pragma once

// What both download backends send, byte for byte: the user agents, the
// header blocks and the URL as it goes on the wire.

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
inline constexpr const char* kPostHeaders[] = {
    "Accept: application/json, text/javascript, */*; q=0.01",
    "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
    "Accept-Encoding: none",
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
    "X-Requested-With: XMLHttpRequest",
};

// The branch search's Referer line, built from its host.
inline std::string PostRefererHeader(const std::string& host) { return "Referer: https://" + host + "/branch_search/"; }

}  // namespace http_request

// The URL with the bytes a URL may not hold percent-encoded, as the
// browsers' network layers send them (page values can hold blanks or
// Shift_JIS bytes); "%" and the reserved characters stay as they are.
std::string EscapeUnsafeUrlBytes(const std::string& url);
