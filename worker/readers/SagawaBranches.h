#pragma once

// The Sagawa branch listing (see SagawaBranches.cpp for the pages).

#include <string>
#include <vector>

#include "areadb/WorkItem.h"
#include "common/HttpFetch.h"
#include "worker/readers/PageMarkers.h"
#include "worker/readers/Readers.h"

class TReaderContext;

// The branch search and the marks the reader finds its data by.
inline constexpr char kSagawaSearchPath[] = "/branch_search/";
// The search is posted as the site's own page posts it; a Referer line of
// the search page follows these (SagawaSearchPost).
inline constexpr const char* kSagawaSearchHeaders[] = {
    "Accept: application/json, text/javascript, */*; q=0.01",
    "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
    "Accept-Encoding: none",
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
    "X-Requested-With: XMLHttpRequest",
};
inline constexpr char kSagawaBranchPath[] = "/branch_search/locate/?kyoten_id=";
// Search answer: the pieces of a branch, read by their keys. A piece whose
// bytes 2-5 are the name key follows the piece holding the id key; the
// address key's piece holds the address.
inline constexpr TPageMarker kSagawaIdKey{"", "id\"", TMarkerUse::Key};
inline constexpr TPageMarker kSagawaNameKey{"", "name", TMarkerUse::Key};
inline constexpr TPageMarker kSagawaAddressKey{"", "addr", TMarkerUse::Key};
// Branch page: the inputs with the name and the position, and the labels of
// the detail table.
inline constexpr TPageMarker kSagawaNameInput{"<in", "name=\"name\"", TMarkerUse::Required};
inline constexpr TPageMarker kSagawaLatInput{"<in", "name=\"lat\"", TMarkerUse::Required};
inline constexpr TPageMarker kSagawaLonInput{"<in", "name=\"lon\"", TMarkerUse::Required};
inline constexpr TLabelMarker kSagawaBranchLabels[] = {
    {"営業所種類", 2, TMarkerUse::Optional},
    {"営業所番号", 3, TMarkerUse::Optional},
    {"ご利用可能サービス", 4, TMarkerUse::Optional},
    {"住所", 6, TMarkerUse::Required},
    {"お荷物お持ち込み受付時間（当日配送分）", 7, TMarkerUse::Optional},
    {"飛脚クール便お持ち込み受付時間（当日発送分）", 8, TMarkerUse::Optional},
    {"営業所受取サービス受付時間", 9, TMarkerUse::Optional},
    {"お問い合わせ電話番号", 10, TMarkerUse::Optional},
    {"FAX番号", 11, TMarkerUse::Optional},
    {"集荷専用電話番号", 12, TMarkerUse::Optional},
    {"担当集配地域", 13, TMarkerUse::Optional},
    {"備考", 14, TMarkerUse::Optional},
};

// The search answer and the branch page with their marks.
const std::vector<TReaderPage>& SagawaBranchesPages();

// The branch search's form body: "&lat=" + lat + "&lon=" + lon +
// "&store_type=1%2C2%2C3&tod=" + enc(UTF-8 prefecture) + "&shk=" + enc(UTF-8 city).
std::string SagawaBranchesRequest(const TWorkItem& item);

// The branch search's POST of body to host (SagawaHost):
// https://host/branch_search/ with kSagawaSearchHeaders and
// "Referer: https://host/branch_search/".
THttpPost SagawaSearchPost(const std::string& host, const std::string& body);

// Posts the branch search for one city and writes a row for each of the
// first five branches whose address holds city (CP932).
void FetchSagawaBranches(TReaderContext& context, const std::string& body, const std::string& city);

// One branch page gives one row.
void FetchSagawaBranchDetail(TReaderContext& context, const std::string& id);

// "lat,lon" in world-datum degrees for a Tokyo-datum position given as
// whole milliseconds of arc; "" when either is not above 0.
std::string ConvertToWorldDatum(const std::string& lat, const std::string& lon);

// The reader of the kind, as ReaderOf finds it.
extern const TListingReader kSagawaBranchesReader;
