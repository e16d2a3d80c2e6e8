// Starting, cancelling and finishing a job, and closing the window during
// one. JobStatus tells the job's final call how the job ended:
//   idle --Start--> running (0)
//   running --Cancel, Yes--> stopping (2) --final call--> idle, no message
//   running --close, Yes--> stopping (5, then 6) --final call--> program ends
//   running --final call--> idle with the completion question (rows) or the
//                           nothing-found message (1), or an error (7, 8, 9)

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/FrmMain.h"
#include "app/WindowJob.h"
#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "areadb/Maintenance.h"
#include "common/DataFolders.h"
#include "common/PathText.h"
#include "common/SiteSettings.h"
#include "worker/job/FetchJob.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobStart.h"

namespace {

// When an interrupted run of the same job into output left its checkpoint,
// asks whether to go on from it; a checkpoint that does not fit is named
// and the job starts afresh. The checkpoint to go on from, if any.
std::optional<TJobCheckpoint> AskResume(TMainView& view, ListingKind kind, TOutputFormat format,
                                        const std::vector<TWorkItem>& items, const TSiteSettings& site,
                                        const std::filesystem::path& output) {
  TJobCheckpoint checkpoint;
  std::string why;
  if (!ReadCheckpoint(CheckpointPath(output), checkpoint, why) ||
      !CheckpointFits(checkpoint, kind, format, items, site, output, why)) {
    view.Message({"前回中断した取得の続きからは取得できません。\n" + why + "\n最初から取得します。", "再開確認",
                  TMessageIcon::Information, false, false, true});
    return std::nullopt;
  }
  const std::string question = "前回中断した取得を続けますか？\n" + std::to_string(checkpoint.NextItem) + "/" +
                               std::to_string(items.size()) + " 件の地域を取得済みです（" +
                               std::to_string(checkpoint.Rows) + " 件）。\n「いいえ」を選ぶと最初から取得します。";
  if (view.Message({question, "再開確認", TMessageIcon::Question, true, false, true}) != TMessageAnswer::Yes) {
    return std::nullopt;
  }
  return checkpoint;
}

}  // namespace

void TFrmMain::btnActionClick() {
  // One job at a time: one that was left stopping after a second Cancel
  // must end before a new job may start.
  if (liveWorkers_ > 0) {
    Refuse("前回の取得処理を終了しています。\nしばらくしてから再度実行してください。");
    return;
  }
  // A maintenance command (here or in another process) is rewriting the areas.
  bool areasBusy = maintenanceRunning_;
  try {
    areasBusy = areasBusy || AreaDbBusy(Db());
  } catch (const std::exception& error) {
    ShowDatabaseError(error);
    return;
  }
  const ListingKind kind = CheckedKind();
  const int prefectureIndex = view_.PrefectureIndex();
  TStartChoice start;
  start.Kind = kind;
  start.PrefectureIndex = prefectureIndex;
  start.AnyChecked = AnyChecked();
  start.Hour = view_.CurrentHour();
  start.AreasBusy = areasBusy;
  start.SiteLoaded = LoadSiteSettings(SiteSettingsPath(), start.Site, start.SiteError);
  const std::string refusal = StartRefusal(start);
  if (!refusal.empty()) {
    Refuse(refusal);
    return;
  }

  const std::string prefecture =
      prefectureIndex > 0 ? PrefectureItems()[static_cast<std::size_t>(prefectureIndex)] : std::string();
  OutputPath = PathFromUtf8(DefaultOutputFileName(kind, prefecture));
  std::filesystem::path typed = OutputPath;
  // The file type chosen in the dialog decides the format and the extension.
  TOutputFormat format = TOutputFormat::Csv;
  if (!view_.SaveFileName(typed, format)) return;
  const std::filesystem::path output = WithFormatExtension(typed, format);
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(output, ec))) {
    Refuse(OutputIsFolderMessage(output));
    return;
  }
  // The dialog asked before replacing the name as typed; a name completed
  // with the extension here gets the same question. No is a cancelled dialog.
  if (output != typed && std::filesystem::exists(output, ec) && !view_.ConfirmReplace(output)) return;
  OutputPath = output;
  TJobRequest request;
  request.Kind = kind;
  request.OutputPath = output;
  request.Format = format;
  request.Site = start.Site;
  request.PauseMs = RequestPauseMs(kind, start.Site);
  request.ScratchFolder = DataFolders().Scratch;
  // An interrupted run into this file may go on; its work list must be the
  // one built now. A list that cannot be built fails the job below.
  bool itemsBuilt = false;
  if (std::filesystem::exists(CheckpointPath(output), ec)) {
    try {
      request.Items = BuildWorkItems(Db(), AreaChoice());
      itemsBuilt = true;
    } catch (const std::exception&) {
    }
    if (itemsBuilt) request.Resume = AskResume(view_, kind, format, request.Items, start.Site, output);
  }
  // A job that goes on keeps the file it adds to.
  if (!request.Resume) {
    switch (ClearOutputPath(output)) {
      case TOutputClear::IsFolder:
        Refuse(OutputIsFolderMessage(output));
        return;
      case TOutputClear::InUse:
        Refuse(kMsgFileInUse);
        return;
      case TOutputClear::Ready:
        break;
    }
  }

  JobStatus = 0;
  view_.SetBusyCursor(true);
  cursorSaved_ = true;
  LockForJob(true);
  RewindProgress();
  view_.ShowProgress(true);
  ShowStatus("", "ページ情報を取得中です。");
  view_.Repaint();

  if (Worker == nullptr) {
    try {
      if (!itemsBuilt) request.Items = BuildWorkItems(Db(), AreaChoice());
    } catch (const std::exception& error) {
      currentJob_ = nullptr;
      startError_ = error.what();
      JobStatus = kJobResultFailed;
      FinishJob(JobStatus);
      return;
    }
    // Jobs whose end has been handled have no more use for their events.
    std::erase_if(jobs_, [this](const auto& job) { return job->Ended && job.get() != currentJob_; });
    jobs_.push_back(std::make_unique<TWindowJob>(*this, view_, std::move(request), JobPages ? JobPages() : nullptr));
    TWindowJob& job = *jobs_.back();
    job.TaskbarReady = TaskbarReady;
    Worker = job.Worker.get();
    currentJob_ = &job;
    ++liveWorkers_;
    Worker->Start();
  }
}

void TFrmMain::btnCancelClick(TWindowJob* finalCallFrom) {
  if (finalCallFrom != nullptr) {
    finalCallFrom->Ended = true;
    --liveWorkers_;
    // A job left stopping after a second Cancel no longer owns the window.
    if (finalCallFrom != currentJob_) return;
  }
  // For the user's Cancel, a job runs until its end has been handled; the
  // job's end itself finds it ended.
  const bool running = finalCallFrom == nullptr && currentJob_ != nullptr && currentJob_->Running();
  if (JobStatus == 0) {
    if (running) {
      if (view_.Message({"取得処理を中断します。\nよろしいですか？", "中断確認", TMessageIcon::Question, true, false,
                         true}) == TMessageAnswer::Yes) {
        JobStatus = 2;
        if (Worker != nullptr) Worker->RequestStop();
      }
      return;
    }
    Worker = nullptr;
    const int result = currentJob_ != nullptr ? currentJob_->JobResult : kJobResultNone;
    if (result == kJobResultNone) {
      JobStatus = 1;
    } else if (result != kJobResultRows) {
      JobStatus = result;  // 7, 8 or 9
    }
    FinishJob(JobStatus);
    return;
  }
  if (running && JobStatus == 5) {
    if (Worker != nullptr) Worker->RequestStop();
    JobStatus = 6;
    return;
  }
  Worker = nullptr;
  if (running) currentJob_ = nullptr;  // Cancel pressed again while the job stops
  FinishJob(JobStatus);
}

void TFrmMain::FinishJob(int status) {
  if (cursorSaved_) {
    view_.SetBusyCursor(false);
    cursorSaved_ = false;
  }
  // A job that ended by itself tells what it gave up; a cancelled or closing one says nothing.
  const bool endedByItself = status != 2 && status != 5 && status != 6;
  if (endedByItself && currentJob_ != nullptr && !currentJob_->Notices.empty()) {
    view_.Message(
        {NoticesText(currentJob_->Notices, OutputPath), "取得結果", TMessageIcon::Information, false, false, true});
  }
  const std::string jobError = currentJob_ != nullptr ? currentJob_->JobError : startError_;
  switch (status) {
    case 0:
      view_.Beep();
      view_.Flash(30, 700);
      if (view_.Message({"情報の取得が完了しました。\n保存したファイルを開きますか？", "処理確認",
                         TMessageIcon::Question, true, true, true}) == TMessageAnswer::Yes) {
        std::error_code ec;
        if (std::filesystem::exists(OutputPath, ec)) {
          if (!view_.OpenFile(OutputPath)) {
            Refuse(
                "ファイルを開くことができませんでした。\nCSVファイルを開くプログラムが設定されているか確認してくださ"
                "い。\n" +
                PathToUtf8(std::filesystem::path(OutputPath).make_preferred()));
          }
        } else {
          view_.Message(
              {"該当するファイルが見つかりませんでした。", "Error", TMessageIcon::Information, false, false, false});
        }
      }
      break;
    case 1:
      view_.Message({kMsgNothingFound, "検索終了", TMessageIcon::Information, false, false, true});
      break;
    case 5:
    case 6:
      view_.SetEnabled(TControl::btnCancel, false);
      SaveSettings();
      view_.Terminate();
      return;
    case kJobResultOutputFailed:
      Refuse("出力ファイルに書き込めませんでした。\n" + jobError);
      break;
    case kJobResultFailed:
      Refuse("取得処理を続けられませんでした。\n" + jobError);
      break;
    case kJobResultSiteUnreachable:
      Refuse(kMsgSiteUnreachable);
      break;
    default:
      break;
  }
  if (TaskbarReady) view_.ClearTaskbarProgress();
  view_.SetTitle("ミナセル");
  // Where the rows went, also after a cancel or an outage.
  const std::uint64_t rows = currentJob_ != nullptr ? currentJob_->Rows : 0;
  if (rows > 0 && status != kJobResultOutputFailed) {
    ShowStatus(PathToUtf8(std::filesystem::path(OutputPath).make_preferred()),
               std::to_string(rows) + "件を保存しました");
  } else {
    ShowStatus("", "");
  }
  RewindProgress();
  view_.ShowProgress(false);
  LockForJob(false);
}

void TFrmMain::LockForJob(bool locked) {
  view_.SetEnabled(TControl::btnAction, !locked);
  view_.SetEnabled(TControl::btnCancel, locked);
  view_.SetEnabled(TControl::cmbArea, !locked);
  view_.SetEnabled(TControl::chkArea, !locked);
  view_.SetEnabled(TControl::lstArea, !locked);
}

bool TFrmMain::FormCloseQuery() {
  if (maintenanceRunning_) {
    // The command stops at its next step, leaves the tables as they were,
    // and the window closes then.
    maintenanceStop_ = true;
    closeAfterMaintenance_ = true;
    return false;
  }
  if (!view_.Enabled(TControl::btnCancel)) {
    WaitForLiveWorkers();
    SaveSettings();
    return true;
  }
  if (view_.Message({"取得処理の実行中ですが終了しますか？", "終了確認", TMessageIcon::Question, true, false, true}) ==
      TMessageAnswer::Yes) {
    JobStatus = JobStatus == 5 ? 6 : 5;
    // The Cancel handler, run as the button's click would, also when the
    // job ended while the question was open and the button is disabled.
    btnCancelClick(nullptr);
  }
  return false;
}

bool TFrmMain::WaitForLiveWorkers() {
  // A job still calls into this window until its final call; each stops
  // within moments once asked (downloads give up at once), so the window
  // asks them all and waits, handling their calls meanwhile.
  for (const auto& job : jobs_) {
    if (!job->Ended) job->Worker->RequestStop();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (liveWorkers_ > 0 && std::chrono::steady_clock::now() < deadline) {
    view_.ProcessPendingEvents();
    if (liveWorkers_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return liveWorkers_ == 0;
}
