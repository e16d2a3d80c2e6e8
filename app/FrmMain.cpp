#include "app/FrmMain.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/WindowJob.h"
#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "areadb/Prefectures.h"
#include "common/CodePage.h"
#include "common/PathText.h"
#include "common/Version.h"
#include "worker/job/JobLog.h"
#include "worker/job/JobStart.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/results/MapPage.h"

namespace {

// The designed caption of both status labels: two full-width blanks.
constexpr const char* kDesignedStatus = "　　";

}  // namespace

TFrmMain::TFrmMain(TMainView& view) : view_(view) {
  TaskbarReady = view_.InitializeTaskbar();
  // A file that cannot be looked at (a folder without permission) is as
  // good as missing: AfterShow says so.
  std::error_code ec;
  DbPresent = std::filesystem::is_regular_file(AreaDbPath(), ec);
  ShowStatus(kDesignedStatus, kDesignedStatus);
}

TFrmMain::~TFrmMain() {
  // Each job's thread ends before the job's object goes.
  jobs_.clear();
}

const std::vector<std::string>& TFrmMain::PrefectureItems() {
  static const std::vector<std::string> items = [] {
    std::vector<std::string> all = {"（全都道府県）"};
    for (const std::string& name : PrefectureNamesUtf8()) all.push_back(name);
    return all;
  }();
  return items;
}

void TFrmMain::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowBox(ExceptionMessage(error.what()));
  } catch (...) {
    ShowBox(ExceptionMessage(""));
  }
}

TAreaDb& TFrmMain::Db() {
  if (!db_) db_ = std::make_unique<TAreaDb>(AreaDbPath());
  return *db_;
}

void TFrmMain::FormShow() {
  if (shown_) return;
  shown_ = true;
  // Runs once the window is on the screen and the show has finished.
  view_.Post([this] { RunHandler([this] { AfterShow(); }); });
}

void TFrmMain::AfterShow() {
  if (!DbPresent) {
    // Where it was looked for, so that the administrator knows what to put there.
    ShowBox(
        {.Text = std::string(kMsgDbMissing) + "\n" + PathToUtf8(std::filesystem::path(AreaDbPath()).make_preferred()),
         .Caption = "設定エラー"});
    view_.Terminate();
    return;
  }
  try {
    LoadSettings();
  } catch (const std::exception& error) {
    ShowDatabaseError(error);
  }
}

void TFrmMain::ShowVersion() {
  ShowBox(
      {.Text = std::string("ミナセル バージョン ") + kMinaseruVersion, .Caption = "バージョン情報", .Topmost = false});
}

void TFrmMain::Refuse(const std::string& text) { ShowBox({.Text = text, .Caption = "Error"}); }

void TFrmMain::ShowDatabaseError(const std::exception& error) { Refuse(error.what()); }

ListingKind TFrmMain::CheckedKind() const {
  // The first checked radio button, else the last one.
  const int kinds = static_cast<int>(ListingKinds().size());
  int kind = 0;
  while (kind + 1 < kinds && !view_.Checked(RadioButtonOf(kind))) ++kind;
  return static_cast<ListingKind>(kind);
}

void TFrmMain::RefillAreaList() {
  TStringList items;
  try {
    items = AreaListItems(Db(), view_.PrefectureIndex());
  } catch (...) {
    // The old items go all the same.
    view_.SetAreaItems({});
    throw;
  }
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const std::string& name : items) names.push_back(Cp932ToUtf8(name));
  view_.SetAreaItems(names);
}

TAreaChoice TFrmMain::AreaChoice() const {
  TAreaChoice choice;
  choice.Shape = Listing(CheckedKind()).Shape;
  choice.SelectedIndex = view_.PrefectureIndex();
  const auto& items = PrefectureItems();
  if (choice.SelectedIndex >= 0 && static_cast<std::size_t>(choice.SelectedIndex) < items.size()) {
    choice.SelectedText = Utf8ToCp932(items[static_cast<std::size_t>(choice.SelectedIndex)]);
  }
  for (int row = 0; row < view_.AreaItemCount(); ++row) choice.Checked.push_back(view_.AreaItemChecked(row));
  return choice;
}

bool TFrmMain::AnyChecked() const {
  for (int row = 0; row < view_.AreaItemCount(); ++row) {
    if (view_.AreaItemChecked(row)) return true;
  }
  return false;
}

void TFrmMain::SetAllChecked(bool checked) {
  for (int row = 0; row < view_.AreaItemCount(); ++row) view_.SetAreaItemChecked(row, checked);
}

void TFrmMain::SetChkArea(bool checked) {
  // As the check box's own setter: its click handler runs when the state changes.
  if (view_.Checked(TControl::chkArea) == checked) return;
  view_.SetChecked(TControl::chkArea, checked);
  chkAreaClick();
}

void TFrmMain::SelectRow(int row) {
  if (view_.AreaItemCount() > 0) view_.SelectAreaItem(row);
}

void TFrmMain::chkAreaClick() { SetAllChecked(view_.Checked(TControl::chkArea)); }

void TFrmMain::lstAreaClickCheck() {
  bool anyUnchecked = false;
  for (int row = 0; row < view_.AreaItemCount() && !anyUnchecked; ++row) anyUnchecked = !view_.AreaItemChecked(row);
  // The check box follows the list without running its own handler.
  const bool checked = view_.Checked(TControl::chkArea);
  if (checked && anyUnchecked) {
    view_.SetChecked(TControl::chkArea, false);
  } else if (!checked && !anyUnchecked) {
    view_.SetChecked(TControl::chkArea, true);
  }
}

void TFrmMain::cmbAreaClick() {
  try {
    RefillAreaList();
  } catch (const std::exception& error) {
    ShowDatabaseError(error);
    return;
  }
  if (view_.AreaItemCount() > 0) {
    SelectRow(0);
    view_.FocusAreaList();
  }
}

void TFrmMain::btnClearClick() {
  if (ShowBox({.Text = "設定した条件を初期化します。\nよろしいですか？",
               .Caption = "変更確認",
               .Icon = TMessageIcon::Question,
               .YesNo = true}) != TMessageAnswer::Yes) {
    return;
  }
  view_.SetChecked(TControl::rdSel1, true);
  SetChkArea(false);
  try {
    if (view_.PrefectureIndex() != 0) {
      view_.SetPrefectureIndex(0);
      RefillAreaList();
    }
  } catch (const std::exception& error) {
    ShowDatabaseError(error);
    return;
  }
  SetAllChecked(false);
  SelectRow(0);
  view_.FocusAreaList();
}

void TFrmMain::ShowStatus(const std::string& status, const std::string& status2) {
  status_ = status;
  status2_ = status2;
  view_.SetStatus(status, status2);
}

void TFrmMain::SetProgressRange(int maximum) {
  // A bar whose range is 0 to 0 would show a busy animation instead.
  progressMaximum_ = std::max(maximum, 1);
  RewindProgress();
}

void TFrmMain::RewindProgress() {
  progressPosition_ = 0;
  view_.SetProgress(progressPosition_, progressMaximum_);
}

int TFrmMain::ShowProgressAt(int position) {
  progressPosition_ = std::clamp(position, 0, progressMaximum_);
  view_.SetProgress(progressPosition_, progressMaximum_);
  return progressPosition_;
}

int TFrmMain::StepProgress() {
  progressPosition_ = std::min(progressPosition_ + 1, progressMaximum_);
  view_.SetProgress(progressPosition_, progressMaximum_);
  return progressPosition_;
}

void TFrmMain::OpenOutputFolder() {
  if (lastJobFile_.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(lastJobFile_).make_preferred().parent_path();
  if (!view_.OpenFile(folder)) Refuse("フォルダを開くことができませんでした。\n" + PathToUtf8(folder));
}

void TFrmMain::OpenMap() {
  if (!mapReady_) return;
  const std::filesystem::path page = MapPagePath(std::filesystem::path(lastJobFile_).make_preferred());
  TMapPageCounts counts;
  std::string why;
  if (!WriteMapPage(lastJobFile_, {}, page, counts, why)) {
    Refuse("地図のページを作成できませんでした。\n" + why);
  } else if (!view_.OpenFile(page)) {
    Refuse(
        "地図のページを開くことができませんでした。\nHTMLファイルを開くプログラム（ブラウザ）が設定されているか確認して"
        "ください。\n" +
        PathToUtf8(page));
  }
}

void TFrmMain::OpenJobLog() {
  if (lastJobFile_.empty()) return;
  const std::filesystem::path log = std::filesystem::path(TJobLog::PathFor(lastJobFile_)).make_preferred();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(log, ec)) {
    Refuse("ログが見つかりませんでした。\n" + PathToUtf8(log));
  } else if (!view_.OpenFile(log)) {
    Refuse(
        "ログを開くことができませんでした。\nテキストファイルを開くプログラムが設定されているか確認してください。\n" +
        PathToUtf8(log));
  }
}
