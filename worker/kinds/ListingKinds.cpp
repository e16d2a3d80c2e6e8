/*
 * Builds the kinds table once and answers lookups on it. MakeKinds lists one row per ListingKind
 * with designated initializers. ListingKinds keeps the table in a function-local static built on
 * first call. Listing indexes the table by the enum's value, so the rows must stay in enum order.
 * Host lookups go through each row's pointers to TSiteSettings members.
 */
#include "worker/kinds/ListingKinds.h"

namespace {

// The parentheses of the column names are full-width; "24", "ID", "FAX"
// and "URL" are ASCII.
std::vector<TListingKindInfo> MakeKinds() {
  // Designated initializers must follow the struct's member order. Fields left out keep their
  // defaults, so area stores and branches have OncePerJobColumn -1.
  return {
      {.Kind = ListingKind::YamatoCenters,
       .CliName = "centers",
       .CaptionUtf8 = "ヤマト 宅急便センター",
       .ColumnsUtf8 = {"ID", "名称", "営業所名", "営業所コード", "郵便番号", "住所", "営業時間", "当日発送締切時間",
                       "サービス", "問い合わせ連絡先名称", "問い合わせ電話番号", "問い合わせFAX番号",
                       "問い合わせ電話受付時間", "緯度（世界測地系）", "経度（世界測地系）", "詳細ページURL"},
       .Hosts = {{"YamatoSearchHost", &TSiteSettings::YamatoSearchHost},
                 {"YamatoListHost", &TSiteSettings::YamatoListHost}},
       .Shape = TWorkItemShape::Cities,
       .KeyColumns = {0, 1, 5},  // ID, 名称, 住所
       .KeyColumnUtf8 = "ID",
       .OncePerJobColumn = 0},
      {.Kind = ListingKind::YamatoAreaStores,
       .CliName = "area-stores",
       .CaptionUtf8 = "ヤマト エリア別直営店一覧",
       .ColumnsUtf8 = {"エリア名", "字・丁目名", "宅急便センターコード", "宅急便センター名", "郵便番号", "住所",
                       "担当直通携帯番号", "営業時間（平日）", "営業時間（土曜）", "営業時間（日曜）",
                       "当日発送締切時間（平日）", "当日発送締切時間（土曜）", "当日発送締切時間（日曜）",
                       "お客様駐車場有無", "24時間営業有無", "詳細ページURL"},
       .Hosts = {{"YamatoAddressHost", &TSiteSettings::YamatoAddressHost}},
       .Shape = TWorkItemShape::Localities,
       .NeedsPrefecture = true,
       .MaintenanceHours = true,
       .CountsWorkItems = true,
       .KeyColumns = {2, 3, 5},  // 宅急便センターコード, 宅急便センター名, 住所
       .KeyColumnUtf8 = "字・丁目名"},
      {.Kind = ListingKind::SagawaBranches,
       .CliName = "branches",
       .CaptionUtf8 = "佐川急便 営業所",
       .ColumnsUtf8 = {"営業所コード", "営業所名称", "営業所種類", "営業所番号", "ご利用可能サービス", "郵便番号",
                       "住所", "お荷物お持ち込み受付時間", "飛脚クール便お持ち込み受付時間",
                       "営業所受取サービス受付時間", "お問い合わせ電話番号", "FAX番号", "集荷専用電話番号",
                       "担当集配地域", "備考", "緯度（世界測地系）", "経度（世界測地系）", "詳細ページURL"},
       .Hosts = {{"SagawaHost", &TSiteSettings::SagawaHost}},
       .Shape = TWorkItemShape::Cities,
       .KeyColumns = {0, 1, 6},  // 営業所コード, 営業所名称, 住所
       .KeyColumnUtf8 = "営業所コード"},
  };
}

}  // namespace

const std::vector<TListingKindInfo>& ListingKinds() {
  // Built once on first use; the reference stays valid for the program's life.
  static const std::vector<TListingKindInfo> kinds = MakeKinds();
  return kinds;
}

// at() throws std::out_of_range for a value past the table, such as 3.
const TListingKindInfo& Listing(ListingKind kind) { return ListingKinds().at(static_cast<std::size_t>(kind)); }

const TListingKindInfo* ListingByCliName(std::string_view name) {
  for (const TListingKindInfo& kind : ListingKinds()) {
    // Exact, case-sensitive match; the pointer points into the static table.
    if (name == kind.CliName) return &kind;
  }
  return nullptr;
}

std::string MissingHostKey(ListingKind kind, const TSiteSettings& site) {
  for (const THostKey& host : Listing(kind).Hosts) {
    // For centers with YamatoSearchHost set and YamatoListHost empty, this returns
    // "YamatoListHost".
    if ((site.*host.Value).empty()) return host.Key;
  }
  return {};
}

std::vector<std::string> JobHosts(ListingKind kind, const TSiteSettings& site) {
  std::vector<std::string> hosts;
  // One entry per host in table order, empty values included.
  for (const THostKey& host : Listing(kind).Hosts) hosts.push_back(site.*host.Value);
  return hosts;
}
