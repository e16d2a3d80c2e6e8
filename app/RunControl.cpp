// Starting, cancelling and finishing a job, and closing the window during
// one. JobStatus tells the worker's final call how the job ended:
//   idle --Start--> running (0)
//   running --Cancel, Yes--> stopping (2) --final call--> idle, no message
//   running --close, Yes--> stopping (5, then 6) --final call--> program ends
//   running --final call--> idle with the completion question (rows) or the
//                           nothing-found message (1), or an error (7, 8, 9)

#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include "app/Dialogs.h"
#include "app/FrmMain.h"
#include "app/GuiJobHost.h"
#include "app/taskbar/TaskbarProgress.h"
#include "areadb/Maintenance.h"
#include "common/SiteSettings.h"
#include "worker/RunRules.h"
#include "common/AppDir.h"
#include "areadb/AreaList.h"
#include "worker/FetchJob.h"
#include "worker/StartCheck.h"

namespace {

TMessage Refusal(const QString& text) { return {text, "Error", TMessageIcon::Information, false, false, true}; }

std::filesystem::path FsPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace

void TFrmMain::btnActionClick() {
  // One worker at a time: one that was left stopping after a second Cancel
  // must end before a new job may use the job state.
  if (liveWorkers_ > 0) {
    TDialogs::Message(this, Refusal("前回の取得処理を終了しています。\nしばらくしてから再度実行してください。"));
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
  bool anyChecked = false;
  for (int row = 0; row < lstArea->count() && !anyChecked; ++row) anyChecked = IsChecked(row);
  const OutputKind kind = CheckedKind();
  const QString prefecture = cmbArea->currentIndex() > 0 ? cmbArea->currentText() : QString();
  TStartChoice start;
  start.Kind = kind;
  start.PrefectureIndex = cmbArea->currentIndex();
  start.AnyChecked = anyChecked;
  start.Hour = TDialogs::CurrentHour();
  start.AreasBusy = areasBusy;
  start.SiteLoaded = LoadSiteSettings(SiteSettingsPath(), start.Site, start.SiteError);
  const std::string refusal = StartRefusal(start);
  if (!refusal.empty()) {
    TDialogs::Message(this, Refusal(QString::fromStdString(refusal)));
    return;
  }

  OutputPath = QString::fromStdString(DefaultOutputFileName(kind, prefecture.toStdString()));
  QString chosen = OutputPath;
  if (!TDialogs::SaveFileName(this, chosen)) return;
  const std::filesystem::path typed = FsPath(chosen);
  const std::filesystem::path output = WithCsvExtension(typed);
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(output, ec))) {
    TDialogs::Message(this, Refusal(QString::fromStdString(OutputIsFolderMessage(output))));
    return;
  }
  // The dialog asked before replacing the name as typed; a name completed
  // with ".csv" here gets the same question. No is a cancelled dialog.
  if (output != typed && std::filesystem::exists(output, ec) &&
      !TDialogs::ConfirmReplace(this, QString::fromStdString(output.string()))) {
    return;
  }
  OutputPath = QString::fromStdString(output.string());
  switch (ClearOutputPath(output)) {
    case TOutputClear::IsFolder:
      TDialogs::Message(this, Refusal(QString::fromStdString(OutputIsFolderMessage(output))));
      return;
    case TOutputClear::InUse:
      TDialogs::Message(this, Refusal(kMsgFileInUse));
      return;
    case TOutputClear::Ready:
      break;
  }

  JobStatus = 0;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  cursorSaved_ = true;
  LockForJob(true);
  prgBar->setValue(0);
  prgBar->show();
  QPalette palette = lblStatus->palette();
  palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
  lblStatus->setPalette(palette);
  ShowStatus("", "ページ情報を取得中です。");
  repaint();

  if (Worker == nullptr) {
    TJobRequest request;
    request.Kind = kind;
    request.OutputPath = output;
    request.Site = start.Site;
    request.PauseMs = RequestPauseMs(kind, start.Site);
    request.ScratchFolder = AppDir() / "db";
    try {
      request.Items = BuildWorkItems(Db(), AreaChoice());
    } catch (const std::exception& error) {
      currentJob_ = nullptr;
      startError_ = error.what();
      JobStatus = kJobResultFailed;
      FinishJob(JobStatus);
      return;
    }
    // Jobs whose end has been handled have no more use for their events.
    std::erase_if(jobs_, [this](const auto& job) { return job->Ended && job.get() != currentJob_; });
    jobs_.push_back(std::make_unique<TGuiJobHost>(*this, std::move(request)));
    TGuiJobHost& job = *jobs_.back();
    job.OutputPath = output;
    job.TaskbarReady = TaskbarReady;
    Worker = job.Worker.get();
    currentJob_ = &job;
    ++liveWorkers_;
    Worker->Start();
  }
}

void TFrmMain::btnCancelClick(TGuiJobHost* finalCallFrom) {
  if (finalCallFrom != nullptr) {
    finalCallFrom->Ended = true;
    --liveWorkers_;
    // A worker left stopping after a second Cancel no longer owns the window.
    if (finalCallFrom != currentJob_) return;
  }
  // For the user's Cancel, a job runs until its end has been handled; the
  // job's end itself finds it ended.
  const bool running = finalCallFrom == nullptr && currentJob_ != nullptr && currentJob_->Running();
  if (JobStatus == 0) {
    if (running) {
      if (TDialogs::Message(this, {"取得処理を中断します。\nよろしいですか？", "中断確認", TMessageIcon::Question,
                                   true, false, true}) == TMessageAnswer::Yes) {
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
  if (running) currentJob_ = nullptr;  // Cancel pressed again while the worker stops
  FinishJob(JobStatus);
}

void TFrmMain::FinishJob(int status) {
  if (cursorSaved_) {
    QApplication::restoreOverrideCursor();
    cursorSaved_ = false;
  }
  // A job that ended by itself tells what it gave up; a cancelled or closing one says nothing.
  const bool endedByItself = status != 2 && status != 5 && status != 6;
  if (endedByItself && currentJob_ != nullptr && !currentJob_->Notices.empty()) {
    QString notices;
    for (const std::string& notice : currentJob_->Notices) notices += QString::fromStdString(notice) + "\n";
    TDialogs::Message(this, {notices.trimmed(), "取得結果", TMessageIcon::Information, false, false, true});
  }
  switch (status) {
    case 0:
      QApplication::beep();
      QApplication::alert(this, 30 * 700);
      if (TDialogs::Message(this, {"情報の取得が完了しました。\n保存したファイルを開きますか？", "処理確認",
                                   TMessageIcon::Question, true, true, true}) == TMessageAnswer::Yes) {
        if (QFileInfo::exists(OutputPath)) {
          if (!TDialogs::OpenFile(OutputPath)) {
            TDialogs::Message(this, Refusal("ファイルを開くことができませんでした。\nCSVファイルを開くプログラムが設定"
                                            "されているか確認してください。\n" +
                                            QDir::toNativeSeparators(OutputPath)));
          }
        } else {
          TDialogs::Message(this, {"該当するファイルが見つかりませんでした。", "Error", TMessageIcon::Information, false,
                                   false, false});
        }
      }
      break;
    case 1:
      TDialogs::Message(this, {kMsgNothingFound, "検索終了", TMessageIcon::Information, false, false, true});
      break;
    case 5:
    case 6:
      btnCancel->setEnabled(false);
      SaveSettings();
      TDialogs::Terminate();
      return;
    case kJobResultOutputFailed:
      TDialogs::Message(this, Refusal("出力ファイルに書き込めませんでした。\n" +
                                      QString::fromStdString(currentJob_ ? currentJob_->JobError : startError_)));
      break;
    case kJobResultFailed:
      TDialogs::Message(this, Refusal("取得処理を続けられませんでした。\n" +
                                      QString::fromStdString(currentJob_ ? currentJob_->JobError : startError_)));
      break;
    case kJobResultSiteUnreachable:
      TDialogs::Message(this, Refusal(kMsgSiteUnreachable));
      break;
    default:
      break;
  }
  if (TaskbarReady) SetTaskbarProgressState(TTaskBarProgressState::tbpsNone);
  ShowStatus("", "");
  prgBar->setValue(0);
  prgBar->hide();
  LockForJob(false);
}

void TFrmMain::LockForJob(bool locked) {
  btnAction->setEnabled(!locked);
  btnCancel->setEnabled(locked);
  cmbArea->setEnabled(!locked);
  chkArea->setEnabled(!locked);
  lstArea->setEnabled(!locked);
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  if (maintenanceRunning_) {
    // The command stops at its next step, leaves the tables as they were,
    // and the window closes then.
    maintenanceStop_ = true;
    closeAfterMaintenance_ = true;
    event->ignore();
    return;
  }
  if (!btnCancel->isEnabled()) {
    WaitForLiveWorkers();
    SaveSettings();
    event->accept();
    return;
  }
  if (TDialogs::Message(this, {"取得処理の実行中ですが終了しますか？", "終了確認", TMessageIcon::Question, true, false,
                               true}) == TMessageAnswer::Yes) {
    JobStatus = JobStatus == 5 ? 6 : 5;
    // The Cancel handler, run as the button's click would, also when the
    // job ended while the question was open and the button is disabled.
    btnCancelClick(nullptr);
  }
  event->ignore();
}

bool TFrmMain::WaitForLiveWorkers() {
  // A worker still calls into this window until its final call; each stops
  // within moments once asked (downloads give up at once), so the window
  // asks them all and waits, running their calls meanwhile.
  for (const auto& job : jobs_) {
    if (!job->Ended) job->Worker->RequestStop();
  }
  QElapsedTimer timer;
  timer.start();
  while (liveWorkers_ > 0 && timer.elapsed() < 60000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(5);
  }
  return liveWorkers_ == 0;
}
