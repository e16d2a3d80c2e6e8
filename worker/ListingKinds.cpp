/*
 * Builds the table of listing kinds once and answers lookups from it. Listing looks a kind up by
 * its OutputKind value used as an index, ListingByCliName by a linear search of the command-line
 * names. The CP932 header lines are made once from the UTF-8 column names, and the host lookups
 * walk each kind's Hosts list in order. The table's order must match the OutputKind values, since
 * Listing indexes by them.
 */
#include "worker/ListingKinds.h"

#include <map>

#include "common/CodePage.h"
#include "worker/CsvOutput.h"
#include "worker/ReaderContext.h"
#include "worker/SagawaBranches.h"
#include "worker/YamatoAreaStores.h"
#include "worker/YamatoCenters.h"

namespace {

// The parentheses of the column names are full-width; "24", "ID", "FAX"
// and "URL" are ASCII.
std::vector<TListingKind> MakeKinds() {
  // Each row gives TListingKind's members in declaration order. The three bools are
  // NeedsPrefecture, MaintenanceHours and CountsWorkItems, and only the area stores set them.
  return {
      {OutputKind::YamatoCenters,
       "centers",
       "ヤマト 宅急便センター",
       {"ID", "名称", "営業所名", "営業所コード", "郵便番号", "住所", "営業時間", "当日発送締切時間", "サービス",
        "問い合わせ連絡先名称", "問い合わせ電話番号", "問い合わせFAX番号", "問い合わせ電話受付時間",
        "緯度（世界測地系）", "経度（世界測地系）", "詳細ページURL"},
       {{"YamatoSearchHost", &TSiteSettings::YamatoSearchHost}, {"YamatoListHost", &TSiteSettings::YamatoListHost}},
       TWorkItemShape::Cities,
       false,
       false,
       false,
       YamatoCentersRequest,
       [](TReaderContext& context, const TWorkItem&, const std::string& request) {
         // The centers reader needs only the request text, so the work item is not passed on.
         FetchYamatoCenters(context, request);
       },
       YamatoCentersPages,
       {0, 1, 5},  // ID, 名称, 住所
       "ID"},
      {OutputKind::YamatoAreaStores,
       "area-stores",
       "ヤマト エリア別直営店一覧",
       {"エリア名", "字・丁目名", "宅急便センターコード", "宅急便センター名", "郵便番号", "住所", "担当直通携帯番号",
        "営業時間（平日）", "営業時間（土曜）", "営業時間（日曜）", "当日発送締切時間（平日）",
        "当日発送締切時間（土曜）", "当日発送締切時間（日曜）", "お客様駐車場有無", "24時間営業有無", "詳細ページURL"},
       {{"YamatoAddressHost", &TSiteSettings::YamatoAddressHost}},
       TWorkItemShape::Localities,
       true,
       true,
       true,
       YamatoAreaStoreRequest,
       [](TReaderContext& context, const TWorkItem& item, const std::string& request) {
         // The area store reader also gets the item's LocalName.
         FetchYamatoAreaStore(context, request, item.LocalName);
       },
       YamatoAreaStoresPages,
       {2, 3, 5},  // 宅急便センターコード, 宅急便センター名, 住所
       "字・丁目名"},
      {OutputKind::SagawaBranches,
       "branches",
       "佐川急便 営業所",
       {"営業所コード", "営業所名称", "営業所種類", "営業所番号", "ご利用可能サービス", "郵便番号", "住所",
        "お荷物お持ち込み受付時間", "飛脚クール便お持ち込み受付時間", "営業所受取サービス受付時間",
        "お問い合わせ電話番号", "FAX番号", "集荷専用電話番号", "担当集配地域", "備考", "緯度（世界測地系）",
        "経度（世界測地系）", "詳細ページURL"},
       {{"SagawaHost", &TSiteSettings::SagawaHost}},
       TWorkItemShape::Cities,
       false,
       false,
       false,
       SagawaBranchesRequest,
       [](TReaderContext& context, const TWorkItem& item, const std::string& request) {
         // The Sagawa reader also gets the item's city.
         FetchSagawaBranches(context, request, item.City);
       },
       SagawaBranchesPages,
       {0, 1, 6},  // 営業所コード, 営業所名称, 住所
       "営業所コード"},
  };
}

}  // namespace

const std::vector<TListingKind>& ListingKinds() {
  // A function-local static is built on the first call; the language makes that initialisation
  // thread-safe.
  static const std::vector<TListingKind> kinds = MakeKinds();
  return kinds;
}

// at throws std::out_of_range for a value beyond the table.
const TListingKind& Listing(OutputKind kind) { return ListingKinds().at(static_cast<std::size_t>(kind)); }

// The returned pointer points into the static table, so it stays valid for the program's life.
const TListingKind* ListingByCliName(std::string_view name) {
  for (const TListingKind& kind : ListingKinds()) {
    if (name == kind.CliName) return &kind;
  }
  return nullptr;
}

const std::string& CsvHeaderLine(OutputKind kind) {
  // Every kind's header line is built together on the first call, each without a line break.
  static const std::map<OutputKind, std::string> lines = [] {
    std::map<OutputKind, std::string> made;
    for (const TListingKind& listing : ListingKinds()) {
      std::vector<std::string> columns;
      for (const char* column : listing.ColumnsUtf8) columns.push_back(Utf8ToCp932(column));
      made[listing.Kind] = CsvLine(columns);
    }
    return made;
  }();
  return lines.at(kind);
}

std::string MissingHostKey(OutputKind kind, const TSiteSettings& site) {
  for (const THostKey& host : Listing(kind).Hosts) {
    // Hosts are checked in table order and the first empty one is named; for example, area stores
    // with an empty YamatoAddressHost give "YamatoAddressHost".
    if ((site.*host.Value).empty()) return host.Key;
  }
  return {};
}

std::vector<std::string> JobHosts(OutputKind kind, const TSiteSettings& site) {
  std::vector<std::string> hosts;
  // Values are copied in table order, empty ones included.
  for (const THostKey& host : Listing(kind).Hosts) hosts.push_back(site.*host.Value);
  return hosts;
}
