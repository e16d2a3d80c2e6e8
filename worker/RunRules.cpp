#include "worker/RunRules.h"

#include <system_error>

#include "common/PathText.h"
#include "worker/ListingKinds.h"

const char* const kMsgAreaStoresNeedPrefecture =
    "'エリア別直営店' は県単位での取得ができません。\r\n市区の一覧から指定してください。";
const char* const kMsgNoAreaChecked = "取得する地域を１つ以上選択してください。";
const char* const kMsgFileInUse = "選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。";
const char* const kMsgNothingFound = "該当する情報は見つかりませんでした。";
const char* const kMsgSiteUnreachable =
    "サイトへのアクセスができませんでした。\r\nしばらく時間を置いてから再度実行してください。";
const char* const kMsgDbMissing = "DBファイルの設定が正しくありません。\n管理者に確認してください。";

std::string DefaultOutputFileName(OutputKind kind, const std::string& prefectureUtf8) {
  std::string name = Listing(kind).CaptionUtf8;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  if (!prefectureUtf8.empty()) name += "_" + prefectureUtf8;
  return name + ".csv";
}

std::filesystem::path WithCsvExtension(const std::filesystem::path& path) {
  const std::string name = PathToUtf8(path.filename());
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  const bool isCsv = extension.size() == 4 && extension[0] == '.' && (extension[1] | 0x20) == 'c' &&
                     (extension[2] | 0x20) == 's' && (extension[3] | 0x20) == 'v';
  if (isCsv) return path;
  std::filesystem::path withCsv = path;
  withCsv += ".csv";
  return withCsv;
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
