#pragma once

// Form-encoding of request texts.

#include <string>
#include <string_view>

// Form-encodes bytes: A-Z, a-z, 0-9 and * @ . _ - $ ! ' ( ) stay, a blank
// becomes "+", every other byte "%XX" (upper-case hex). Works byte by byte,
// so the second byte of a CP932 character may stay a letter:
// FormUrlEncode("a b&c=d/e") == "a+b%26c%3Dd%2Fe", FormUrlEncode("都") == "%93s".
std::string FormUrlEncode(std::string_view bytes);
