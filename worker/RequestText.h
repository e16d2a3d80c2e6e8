#pragma once

// What a work item becomes before it reaches the scraper of its kind.

#include <string>
#include <string_view>

#include "common/SjisText.h"
#include "worker/OutputKind.h"

// Form-encodes bytes: A-Z, a-z, 0-9 and * @ . _ - $ ! ' ( ) stay, a blank
// becomes "+", every other byte "%XX" (upper-case hex). Works byte by byte,
// so the second byte of a CP932 character may stay a letter:
// FormUrlEncode("a b&c=d/e") == "a+b%26c%3Dd%2Fe", FormUrlEncode("都") == "%93s".
std::string FormUrlEncode(std::string_view bytes);

// The number of fields a work item of the kind must split into (5 or 4).
std::size_t WorkItemFieldCount(OutputKind kind);

// The text handed to the scraper for a work item already split into exactly
// WorkItemFieldCount(kind) fields (CP932):
//   YamatoCenters     "&type=AddrL&adcd=" + CityCode
//   YamatoAreaStores  LocalValue when it holds "ACTID=", else
//                     "ACTID=JSP_SNAL0020&KEN=" + enc(pref) + "&SIK_NM=" + enc(city) + LocalValue
//   SagawaBranches    "&lat=" + lat + "&lon=" + lon + "&store_type=1%2C2%2C3&tod=" +
//                     enc(UTF-8 pref) + "&shk=" + enc(UTF-8 city)
std::string WorkItemRequest(OutputKind kind, const TStringList& fields);
