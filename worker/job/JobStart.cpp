#include "worker/job/JobStart.h"

#include <system_error>

#include "common/AreaDbBusy.h"
#include "common/DataFolders.h"
#include "common/FileErrorText.h"
#include "common/MaintenanceHours.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "worker/job/JobSideFiles.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/results/ChangeReport.h"
#include "worker/results/ResultFile.h"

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

namespace {

// Whether the file at request's path is a finished result of the request's
// kind and format: read back as such, with rows, and no checkpoint calls it
// unfinished (a run cancelled before its first item leaves neither rows
// nor a checkpoint).
bool FinishedResultOfRequest(const TJobRequest& request) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(CheckpointPath(request.OutputPath), ec))) return false;
  TResultFile file;
  std::string why;
  if (!file.Open(request.OutputPath, why) || file.Kind() != request.Kind || file.Format() != request.Format) {
    return false;
  }
  bool rows = false;
  return file.ReadRows([&rows](std::vector<std::string>&) { rows = true; }, why) && rows;
}

}  // namespace

std::string ClearOutput(const TJobRequest& request) {
  const std::filesystem::path& path = request.OutputPath;
  // A link, dangling or not, would have the job write where it points.
  if (IsSymbolicLink(path)) return OutputIsLinkMessage(path);
  if (std::string refusal = CheckpointNameRefusal(path); !refusal.empty()) return refusal;
  // Looked at again: a link made since the claim would have the rename
  // below do nothing and the job empty the whole result.
  if (std::string refusal = SideFileRefusal(path); !refusal.empty()) return refusal;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    RemoveStaleChangeReport(path, request.Kind);
    return {};
  }
  // remove() would take an empty folder with it.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return OutputIsFolderMessage(path);
  if (FinishedResultOfRequest(request)) {
    // Kept for the report of what changed: a whole result is never lost,
    // so a previous result that cannot take its place stops the job.
    const std::filesystem::path previous = PreviousResultPath(path);
    std::string why;
    if (IsSymbolicLink(previous) || std::filesystem::is_directory(std::filesystem::symlink_status(previous, ec))) {
      why = "同じ名前のフォルダーかリンクがあります";
    } else if (!ReplaceFileAtomically(path, previous)) {
      why = FileErrorText(LastFileError());
      // Excel holds a CSV it shows: the user closes it and starts again.
      if (FileHeldByAnotherProgram(path)) return kMsgFileInUse;
    }
    if (!why.empty()) {
      return "前回の結果「" + PathToUtf8(path) + "」を「" + PathToUtf8(previous.filename()) +
             "」として残せないため、取得しません。\n（" + why + "）\n「" + PathToUtf8(previous.filename()) +
             "」を閉じるか取り除くか、別のファイル名を指定してください。";
    }
    RemoveStaleChangeReport(path, request.Kind);
    return {};
  }
  if (std::filesystem::remove(path, ec)) {
    RemoveStaleChangeReport(path, request.Kind);
    return {};
  }
  // Only a file another program holds is "in use"; a folder that may not be
  // written is said as such, with the file's name.
  if (FileHeldByAnotherProgram(path)) return kMsgFileInUse;
  return "「" + PathToUtf8(path) + "」を削除できないため、置き換えられませんでした。\n（" + FileErrorText(ec) +
         "）\n別のファイル名か保存先を指定してください。";
}

std::string CheckpointNameRefusal(const std::filesystem::path& output) {
  const std::filesystem::path checkpoint = CheckpointPath(output);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::symlink_status(checkpoint, ec);
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
  return "「" + PathToUtf8(checkpoint) +
         "」はファイルではありません（中断情報に使う名前です）。\n取り除くか、別のファイル名を指定してください。";
}

std::string OutputIsLinkMessage(const std::filesystem::path& path) {
  return "「" + PathToUtf8(path) + "」はシンボリックリンクです。\nリンクではないファイル名を指定してください。";
}

std::string ClaimOutput(TJobRequest& request) {
  // Before the claim makes the log: a refused job touches nothing.
  if (std::string refusal = SideFileRefusal(request.OutputPath); !refusal.empty()) return refusal;
  auto log = std::make_shared<TJobLog>(request.OutputPath);
  if (log->Claim() != TLockedFile::TResult::Locked) return log->ClaimRefusal();
  request.Log = std::move(log);
  return {};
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

void ReadStartSettings(TStartChoice& choice) {
  choice.SiteLoaded = LoadSiteSettings(SiteSettingsPath(), choice.Site, choice.SiteError);
}

TJobRequest MakeJobRequest(const TStartChoice& choice, std::filesystem::path output, TOutputFormat format,
                           std::vector<TWorkItem> items) {
  TJobRequest request;
  request.Kind = choice.Kind;
  request.Items = std::move(items);
  request.OutputPath = std::move(output);
  request.Format = format;
  request.Site = choice.Site;
  request.PauseMs = RequestPauseMs(choice.Kind, choice.Site);
  request.ScratchFolder = DataFolders().Scratch;
  return request;
}

TResumeCheck CheckResume(const TJobRequest& request) {
  TResumeCheck check;
  std::error_code ec;
  const std::filesystem::path path = CheckpointPath(request.OutputPath);
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return check;
  const bool fits = ReadCheckpoint(path, check.Checkpoint, check.Why) &&
                    CheckpointFits(check.Checkpoint, request.Kind, request.Format, request.Items, request.Site,
                                   request.OutputPath, check.Why);
  check.State = fits ? TResumeCheck::TState::Fits : TResumeCheck::TState::DoesNotFit;
  return check;
}
