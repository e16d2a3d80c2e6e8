// Starting, cancelling and finishing a job, and closing the window during
// one; JobStatus (FrmMain.h) tells the job's final call how the job ended.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/FrmMain.h"
#include "app/WindowJob.h"
#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "areadb/Maintenance.h"
#include "common/DataFolders.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "common/SiteSettings.h"
#include "worker/job/FetchJob.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobStart.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/OutputFormat.h"
#include "worker/results/MapPage.h"

template <typename T>
T TFrmMain::OffWindowThread(const std::function<T()>& work) {
  // As while a box is open: a job's end waits, and the window is busy.
  struct TWaiting {
    TFrmMain& Form;
    explicit TWaiting(TFrmMain& form) : Form(form) {
      ++Form.boxesOpen_;
      Form.waitingOffThread_ = true;
      Form.view_.SetBusyCursor(true);
    }
    ~TWaiting() {
      Form.view_.SetBusyCursor(false);
      Form.waitingOffThread_ = false;
      --Form.boxesOpen_;
    }
  } waiting(*this);
  std::future<T> done = std::async(std::launch::async, work);
  while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    view_.ProcessPendingEventsWithoutInput();
  }
  return done.get();
}

bool TFrmMain::ChooseResumeOrReplace(TJobRequest& request, const TAreaChoice& choice, bool& itemsBuilt) {
  std::error_code ec;
  const std::filesystem::path& output = request.OutputPath;
  // An interrupted run into this file may go on; its work list must be the
  // one built now. A list that cannot be built fails the job later.
  if (std::filesystem::exists(CheckpointPath(output), ec)) {
    try {
      request.Items = BuildWorkItems(Db(), choice);
      itemsBuilt = true;
    } catch (const std::exception&) {
    }
  }
  if (itemsBuilt) {
    TResumeCheck resume = OffWindowThread<TResumeCheck>([&request] { return CheckResume(request); });
    if (closeAfterWait_) return false;
    // A run that finished no item has nothing to go on with: the file is
    // replaced as any other, and what was before it is kept.
    if (resume.State == TResumeCheck::TState::Fits && resume.Checkpoint.NextItem > 0) {
      const std::string question = "前回中断した取得を続けますか？\n" + std::to_string(resume.Checkpoint.NextItem) +
                                   "/" + std::to_string(request.Items.size()) + " 件の地域を取得済みです（" +
                                   std::to_string(resume.Checkpoint.Rows) +
                                   " 件）。\n「いいえ」を選ぶと最初から取得します。";
      if (ShowBox({.Text = question, .Caption = "再開確認", .Icon = TMessageIcon::Question, .YesNo = true}) ==
          TMessageAnswer::Yes) {
        request.Resume = std::move(resume.Checkpoint);
        return true;
      }
    } else if (resume.State == TResumeCheck::TState::DoesNotFit) {
      // Starting afresh replaces the interrupted job's file, its checkpoint
      // and its log: only when the user says so.
      return ShowBox({.Text = "前回中断した取得の続きからは取得できません。\n" + resume.Why +
                              "\n最初から取得し直して、前回のファイルを置き換えますか？",
                      .Caption = "再開確認",
                      .Icon = TMessageIcon::Question,
                      .YesNo = true,
                      .DefaultNo = true}) == TMessageAnswer::Yes;
    }
  }
  if (!std::filesystem::exists(output, ec)) return true;
  ++boxesOpen_;
  const bool replace = view_.ConfirmReplace(output);
  --boxesOpen_;
  return replace;
}

void TFrmMain::btnActionClick() {
  // A job's end that is still to be shown comes first; a click that reaches
  // here past an open box starts nothing.
  if (boxesOpen_ > 0) return;
  if (finalPending_ != nullptr) {
    HandlePendingFinal();
    return;
  }
  // One job at a time: one that was left stopping after a second Cancel
  // must end before a new job may start.
  if (LiveWorkers() > 0) {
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
  ReadStartSettings(start);
  const std::string refusal = StartRefusal(start);
  if (!refusal.empty()) {
    Refuse(refusal);
    return;
  }
  // The choice as it is now: the user may touch the list while localities
  // are fetched.
  const TAreaChoice choice = AreaChoice();
  // A city without localities would drop out of an area-store job unseen:
  // they are fetched first when the user says so.
  if (Listing(kind).Shape == TWorkItemShape::Localities) {
    std::vector<TCityRef> missing;
    try {
      missing = CitiesWithoutLocalities(Db(), choice);
    } catch (const std::exception& error) {
      ShowDatabaseError(error);
      return;
    }
    if (!missing.empty() && (!AskFetchLocalities(start.Site, missing) || !FetchLocalities(start.Site, missing))) {
      return;
    }
  }

  const std::string prefecture =
      prefectureIndex > 0 ? PrefectureItems()[static_cast<std::size_t>(prefectureIndex)] : std::string();
  // The name proposed has the extension of the file type chosen last.
  OutputPath = WithChosenTypeExtension(PathFromUtf8(DefaultOutputFileName(kind, prefecture)), FileType);
  std::filesystem::path typed = OutputPath;
  // The file type chosen in the dialog decides the format and the extension.
  TOutputFormat format = FileType;
  if (!view_.SaveFileName(typed, format)) return;
  FileType = format;
  const std::filesystem::path output = WithChosenTypeExtension(typed, format);
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(output, ec))) {
    Refuse(OutputIsFolderMessage(output));
    return;
  }
  if (IsSymbolicLink(output)) {
    Refuse(OutputIsLinkMessage(output));
    return;
  }
  TJobRequest request = MakeJobRequest(start, output, format, {});
  // One job per file, also across processes: refused before anything of
  // the other job's is touched.
  if (const std::string refused = ClaimOutput(request); !refused.empty()) {
    Refuse(refused);
    return;
  }
  // Go on with the file, or replace it when the user says so; else nothing
  // is touched.
  bool itemsBuilt = false;
  const bool chosen = ChooseResumeOrReplace(request, choice, itemsBuilt);
  const bool closing = CloseAskedMeanwhile();
  if (!chosen || closing) {
    request.Log->Abandon();
    return;
  }
  // A job that goes on keeps the file it adds to.
  if (!request.Resume) {
    const std::string refused = OffWindowThread<std::string>([&request] { return ClearOutput(request); });
    if (CloseAskedMeanwhile()) {
      request.Log->Abandon();
      return;
    }
    if (!refused.empty()) {
      request.Log->Abandon();
      Refuse(refused);
      return;
    }
  }
  OutputPath = output;
  // The choice outlives a crash or a クリア during the job.
  SaveSettings();
  lastJobFile_ = output;
  lastJobFormat_ = format;
  view_.EnableJobFileCommands(true);
  // The file is being written: its map waits for the job's end.
  mapReady_ = false;
  view_.EnableMapCommand(false);

  JobStatus = TJobStatus::Running;
  view_.SetBusyCursor(true);
  cursorSaved_ = true;
  LockForJob(true);
  RewindProgress();
  view_.ShowProgress(true);
  ShowStatus("", "ページ情報を取得中です。");
  view_.Repaint();

  try {
    if (!itemsBuilt) request.Items = BuildWorkItems(Db(), choice);
  } catch (const std::exception& error) {
    currentJob_ = nullptr;
    startError_ = error.what();
    JobStatus = TJobStatus::Failed;
    FinishJob(JobStatus);
    return;
  }
  // Jobs whose end has been handled have no more use for their events.
  std::erase_if(jobs_, [this](const auto& job) { return job->Ended && job.get() != currentJob_; });
  jobs_.push_back(std::make_unique<TWindowJob>(*this, view_, std::move(request), JobPages ? JobPages() : nullptr));
  currentJob_ = jobs_.back().get();
  currentJob_->TaskbarReady = TaskbarReady;
  currentJob_->Worker->Start();
}

TFetchJob* TFrmMain::Worker() const {
  return currentJob_ != nullptr && currentJob_->Running() ? currentJob_->Worker.get() : nullptr;
}

int TFrmMain::LiveWorkers() const {
  return static_cast<int>(std::count_if(jobs_.begin(), jobs_.end(), [](const auto& job) { return !job->Ended; }));
}

TJobStatus JobStatusOf(TJobResult result) {
  switch (result) {
    case TJobResult::Rows:
      return TJobStatus::Running;
    case TJobResult::None:
      return TJobStatus::NothingFound;
    case TJobResult::OutputFailed:
      return TJobStatus::OutputFailed;
    case TJobResult::Failed:
      return TJobStatus::Failed;
    case TJobResult::SiteUnreachable:
      return TJobStatus::SiteUnreachable;
  }
  return TJobStatus::Failed;
}

void TFrmMain::btnCancelClick() {
  if (fetchingLocalities_) {
    if (ShowBox({.Text = "取得処理を中断します。\nよろしいですか？",
                 .Caption = "中断確認",
                 .Icon = TMessageIcon::Question,
                 .YesNo = true}) == TMessageAnswer::Yes) {
      maintenanceStop_ = true;
    }
    return;
  }
  // A job runs until its end has been handled.
  CancelOrFinish(currentJob_ != nullptr && currentJob_->Running());
}

void TFrmMain::WorkerFinished(TWindowJob& job) {
  job.Ended = true;
  // A job left stopping after a second Cancel no longer owns the window.
  if (&job != currentJob_) return;
  // A cancel that reached a job which had already read every item (it was
  // writing the change report) stopped nothing: the file is whole and the
  // job ends as it would have.
  if (JobStatus == TJobStatus::Cancelled && job.Completed) JobStatus = TJobStatus::Running;
  // Its end is told once the box open now has closed, never over it.
  if (boxesOpen_ > 0) {
    finalPending_ = &job;
    return;
  }
  CancelOrFinish(false);
}

void TFrmMain::HandlePendingFinal() {
  if (boxesOpen_ > 0 || finalPending_ == nullptr) return;
  TWindowJob* job = std::exchange(finalPending_, nullptr);
  if (job == currentJob_) CancelOrFinish(false);
}

TMessageAnswer TFrmMain::ShowBox(const TMessage& message) {
  ++boxesOpen_;
  TMessageAnswer answer = TMessageAnswer::No;
  try {
    answer = view_.Message(message);
  } catch (...) {
    --boxesOpen_;
    throw;
  }
  --boxesOpen_;
  // A job that ended meanwhile is told after the handler that opened the
  // box has seen its answer.
  if (boxesOpen_ == 0 && finalPending_ != nullptr) {
    view_.Post([this] { RunHandler([this] { HandlePendingFinal(); }); });
  }
  return answer;
}

void TFrmMain::CancelOrFinish(bool running) {
  if (JobStatus == TJobStatus::Running) {
    if (running) {
      TWindowJob* asked = currentJob_;
      const bool yes = ShowBox({.Text = "取得処理を中断します。\nよろしいですか？",
                                .Caption = "中断確認",
                                .Icon = TMessageIcon::Question,
                                .YesNo = true}) == TMessageAnswer::Yes;
      // The answer is for the job it was asked about, while that job runs.
      if (yes && asked == currentJob_ && asked != nullptr && !asked->Ended && JobStatus == TJobStatus::Running) {
        JobStatus = TJobStatus::Cancelled;
        if (Worker() != nullptr) Worker()->RequestStop();
      }
      return;
    }
    JobStatus = JobStatusOf(currentJob_ != nullptr ? currentJob_->JobResult : TJobResult::None);
    FinishJob(JobStatus);
    return;
  }
  if (running && JobStatus == TJobStatus::CloseRequested) {
    if (Worker() != nullptr) Worker()->RequestStop();
    JobStatus = TJobStatus::Closing;
    return;
  }
  if (running) currentJob_ = nullptr;  // Cancel pressed again while the job stops
  FinishJob(JobStatus);
}

void TFrmMain::FinishJob(TJobStatus status) {
  finalPending_ = nullptr;
  if (cursorSaved_) {
    view_.SetBusyCursor(false);
    cursorSaved_ = false;
  }
  // A job that ended by itself tells what it gave up; a cancelled or closing one says nothing.
  const bool endedByItself =
      status != TJobStatus::Cancelled && status != TJobStatus::CloseRequested && status != TJobStatus::Closing;
  if (endedByItself && currentJob_ != nullptr && !currentJob_->Notices.empty()) {
    ShowBox({.Text = NoticesText(currentJob_->Notices, OutputPath), .Caption = "取得結果"});
  }
  const std::string jobError = currentJob_ != nullptr ? currentJob_->JobError : startError_;
  const std::uint64_t rows = currentJob_ != nullptr ? currentJob_->Rows : 0;
  const std::string changes = currentJob_ != nullptr ? currentJob_->Changes : std::string();
  switch (status) {
    case TJobStatus::Running:
      view_.Beep();
      view_.Flash(30, 700);
      if (ShowBox({.Text = "情報の取得が完了しました。\n" + (changes.empty() ? changes : changes + "\n") +
                           "保存したファイルを開きますか？",
                   .Caption = "処理確認",
                   .Icon = TMessageIcon::Question,
                   .YesNo = true,
                   .DefaultNo = true}) == TMessageAnswer::Yes) {
        std::error_code ec;
        if (std::filesystem::exists(OutputPath, ec)) {
          if (!view_.OpenFile(OutputPath)) {
            Refuse("ファイルを開くことができませんでした。\n" + std::string(FormatInfo(lastJobFormat_).TypeUtf8) +
                   "を開くプログラムが設定されているか確認してください。\n" +
                   PathToUtf8(std::filesystem::path(OutputPath).make_preferred()));
          }
        } else {
          ShowBox({.Text = "該当するファイルが見つかりませんでした。", .Caption = "Error", .Topmost = false});
        }
      }
      break;
    case TJobStatus::NothingFound:
      ShowBox({.Text = kMsgNothingFound, .Caption = "検索終了"});
      break;
    case TJobStatus::CloseRequested:
    case TJobStatus::Closing:
      view_.SetEnabled(TControl::btnCancel, false);
      SaveSettings();
      view_.Terminate();
      return;
    case TJobStatus::OutputFailed:
      Refuse("出力ファイルに書き込めませんでした。\n" + jobError);
      break;
    case TJobStatus::Failed:
      Refuse("取得処理を続けられませんでした。\n" + jobError);
      break;
    case TJobStatus::SiteUnreachable:
      Refuse(SiteUnreachableText(rows));
      break;
    case TJobStatus::Cancelled:
      break;
  }
  if (TaskbarReady) view_.ClearTaskbarProgress();
  view_.SetTitle("ミナセル");
  // Where the rows went, also after a cancel or an outage.
  if (rows > 0 && status != TJobStatus::OutputFailed) {
    ShowStatus(PathToUtf8(std::filesystem::path(OutputPath).make_preferred()),
               std::to_string(rows) + "件を保存しました");
  } else if (status == TJobStatus::Cancelled && currentJob_ != nullptr) {
    ShowStatus("取得を中断しました", "保存した情報はありません");
  } else {
    ShowStatus("", "");
  }
  RewindProgress();
  view_.ShowProgress(false);
  LockForJob(false);
  // Also after a cancel or an outage: what the file holds can be shown.
  mapReady_ = ResultHasPoints(lastJobFile_);
  view_.EnableMapCommand(mapReady_);
}

bool TFrmMain::CloseAskedMeanwhile() {
  if (!closeAfterWait_) return false;
  closeAfterWait_ = false;
  view_.Close();
  return true;
}

std::string TFrmMain::SiteUnreachableText(std::uint64_t rows) const {
  std::string text = kMsgSiteUnreachable;
  if (rows > 0) text += "\n\nそれまでに取得した " + std::to_string(rows) + " 件は保存されています。";
  if (currentJob_ != nullptr && currentJob_->Resumable) {
    text += std::string(rows > 0 ? "\n" : "\n\n") +
            "次回、同じ条件で同じファイルに取得を開始すると、続きから取得できます。";
  }
  return text;
}

void TFrmMain::LockForJob(bool locked) {
  view_.SetEnabled(TControl::btnAction, !locked);
  view_.SetEnabled(TControl::btnCancel, locked);
  view_.SetEnabled(TControl::cmbArea, !locked);
  view_.SetEnabled(TControl::chkArea, !locked);
  view_.SetEnabled(TControl::lstArea, !locked);
  // The focus leaves the button that was disabled for the one that takes
  // its place, never for クリア, which Enter or Space would then press.
  view_.FocusControl(locked ? TControl::btnCancel : TControl::btnAction);
}

bool TFrmMain::FormCloseQuery() {
  // A start that reads the user's files gives up once they are read, and
  // the window closes then.
  if (waitingOffThread_) {
    closeAfterWait_ = true;
    return false;
  }
  if (maintenanceRunning_) {
    // The localities of a job are fetched as a job runs: the user is asked.
    if (fetchingLocalities_ && ShowBox({.Text = "取得処理の実行中ですが終了しますか？",
                                        .Caption = "終了確認",
                                        .Icon = TMessageIcon::Question,
                                        .YesNo = true}) != TMessageAnswer::Yes) {
      return false;
    }
    // The command stops at its next step, and the window closes then.
    maintenanceStop_ = true;
    closeAfterMaintenance_ = true;
    return false;
  }
  if (!view_.Enabled(TControl::btnCancel)) {
    WaitForLiveWorkers();
    SaveSettings();
    return true;
  }
  if (ShowBox({.Text = "取得処理の実行中ですが終了しますか？",
               .Caption = "終了確認",
               .Icon = TMessageIcon::Question,
               .YesNo = true}) == TMessageAnswer::Yes) {
    JobStatus = JobStatus == TJobStatus::CloseRequested ? TJobStatus::Closing : TJobStatus::CloseRequested;
    // The Cancel handler, run as the button's click would, also when the
    // job ended while the question was open and the button is disabled.
    btnCancelClick();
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
  while (LiveWorkers() > 0 && std::chrono::steady_clock::now() < deadline) {
    view_.ProcessPendingEvents();
    if (LiveWorkers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return LiveWorkers() == 0;
}
