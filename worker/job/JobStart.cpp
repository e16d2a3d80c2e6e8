#include "worker/job/JobStart.h"

#include <system_error>

#include "common/AreaDbBusy.h"
#include "common/MaintenanceHours.h"
#include "common/PathText.h"
#include "worker/kinds/ListingKinds.h"

const char* const kMsgAreaStoresNeedPrefecture =
    "'エリア別直営店' は県単位での取得ができません。\r\n市区の一覧から指定してください。";
const char* const kMsgNoAreaChecked = "取得する地域を１つ以上選択してください。";
const char* const kMsgFileInUse = "選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。";
const char* const kMsgNothingFound = "該当する情報は見つかりませんでした。";
const char* const kMsgSiteUnreachable =
    "サイトへのアクセスができませんでした。\r\nしばらく時間を置いてから再度実行してください。";
const char* const kMsgDbMissing = "DBファイルの設定が正しくありません。\n管理者に確認してください。";

std::string DefaultOutputFileName(ListingKind kind, const std::string& prefectureUtf8) {
  std::string name = Listing(kind).CaptionUtf8;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  if (!prefectureUtf8.empty()) name += "_" + prefectureUtf8;
  return name + ".csv";
}

TOutputClear ClearOutputPath(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return TOutputClear::Ready;
  // remove() would take an empty folder with it.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return TOutputClear::IsFolder;
  return std::filesystem::remove(path, ec) ? TOutputClear::Ready : TOutputClear::InUse;
}

std::string OutputIsFolderMessage(const std::filesystem::path& path) {
  return "「" + PathToUtf8(path) + "」はフォルダーです。\nファイル名を指定してください。";
}

std::string StartRefusal(const TStartChoice& choice) {
  const TListingKindInfo& kind = Listing(choice.Kind);
  if (choice.AreasBusy) return kMsgAreaDbBusy;
  if (kind.NeedsPrefecture && choice.PrefectureIndex < 1) return kMsgAreaStoresNeedPrefecture;
  if (!choice.AnyChecked) return kMsgNoAreaChecked;
  if (kind.MaintenanceHours && InMaintenanceHours(choice.Hour)) return kMsgMaintenanceHours;
  if (!choice.SiteLoaded) return choice.SiteError;
  const std::string missingKey = MissingHostKey(choice.Kind, choice.Site);
  if (!missingKey.empty()) return SiteHostMissingMessage(missingKey);
  return {};
}
