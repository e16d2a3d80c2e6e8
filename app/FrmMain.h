#pragma once

// The main window's logic, apart from any toolkit: the handlers of TFrmMain
// and the state between them. The choice of listing and areas, Start, Clear
// and Cancel, a running job's progress, closing, the settings file
// db/msr.ini and the hidden maintenance buttons. It drives a TMainView; the
// view calls the handlers for what the user does, each through RunHandler.
// Everything here runs on the window's thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainView.h"
#include "areadb/AreaList.h"
#include "worker/events/JobEvents.h"
#include "worker/kinds/ListingKind.h"
#include "worker/output/OutputFormat.h"

class TAreaDb;
struct TCityRef;
class TFetchJob;
class TMaintenanceHost;
class TPageSource;
struct TJobRequest;
class TWindowJob;
struct TSiteSettings;
enum class TMaintenanceResult;

// JobStatus: where the window's job stands, by the design's numbers.
//   idle --Start--> Running
//   Running --Cancel, Yes--> Cancelled --final call--> idle, no message
//   Running --close, Yes--> CloseRequested --Cancel clicked in code--> Closing
//           --final call--> the program ends
//   Running --final call--> idle with the completion question (rows), or
//           NothingFound, OutputFailed, Failed, SiteUnreachable and its message
enum class TJobStatus : int {
  Running = 0,          // a job runs, or it ended with rows
  NothingFound = 1,     // the job ended without a row
  Cancelled = 2,        // the user cancelled it
  CloseRequested = 5,   // the window closes once the job has stopped
  Closing = 6,          // ... and the job has been asked to stop
  OutputFailed = 7,     // the job ended: its file could not be written
  Failed = 8,           // the job ended: it broke off
  SiteUnreachable = 9,  // the job ended: a site could not be reached
};

// The status of a job that ended by itself with result.
TJobStatus JobStatusOf(TJobResult result);

class TFrmMain {
 public:
  // FormCreate: takes hold of the taskbar and looks for the area database.
  explicit TFrmMain(TMainView& view);
  // Stops the jobs still running and waits for their threads.
  ~TFrmMain();
  TFrmMain(const TFrmMain&) = delete;
  TFrmMain& operator=(const TFrmMain&) = delete;

  // The items of cmbArea (UTF-8): "（全都道府県）" and the 47 prefectures.
  static const std::vector<std::string>& PrefectureItems();

  // The database file existed when the window was created.
  bool DbPresent = false;
  // The taskbar shows job progress.
  bool TaskbarReady = false;
  // Where the current or last job stands.
  TJobStatus JobStatus = TJobStatus::Running;
  // The CSV file of the current or last job (before the save dialog: the
  // proposed name).
  std::filesystem::path OutputPath;
  // The save dialog's file type chosen last (kept in the settings file).
  TOutputFormat FileType = TOutputFormat::Csv;
  // Where jobs read their pages; empty means the carriers' sites. Tests
  // hand in pages held in memory.
  std::function<std::unique_ptr<TPageSource>()> JobPages;

  // FormShow: has AfterShow run once the window is on the screen.
  void FormShow();
  // Restores the last choice, or tells that the database is missing and ends.
  void AfterShow();
  // The user has clicked chkArea: every item takes its check mark.
  void chkAreaClick();
  // The user has toggled an item's check mark.
  void lstAreaClickCheck();
  // The user has picked a prefecture.
  void cmbAreaClick();
  // Asks, then puts the choice back to the designed one.
  void btnClearClick();
  // Start: refuses, or asks where to save, locks the window and starts a job.
  void btnActionClick();
  // The Cancel button: asks, then stops the job (also clicked in code
  // when the user closes the window during a job).
  void btnCancelClick();
  // A job's final call (its events are handled on the window's thread).
  void WorkerFinished(TWindowJob& job);
  // Whether the window may close: saves when idle; during a job, asks and
  // stops it first.
  bool FormCloseQuery();
  // The maintenance commands AR1, AR2 and AR3 (their buttons stay hidden).
  void btnUpdateAreaClick();
  void btnUpdateArea2Click();
  void btnUpdateArea3Click();

  // "バージョン情報" of the window's menu: the program's version.
  void ShowVersion();
  // "保存先フォルダを開く" and "ログを開く" of the window's menu: the folder
  // of the last job's file, and that job's log.
  void OpenOutputFolder();
  void OpenJobLog();
  // "地図で見る" of the window's menu: writes the last job's map page beside
  // its file (worker/results/MapPage.h) and opens it.
  void OpenMap();

  // Restores the choices from the settings file.
  void LoadSettings();
  // Writes the choices to the settings file.
  void SaveSettings();
  // Refills the area list from the database for the prefecture chosen.
  void RefillAreaList();
  // The choice the work list is built from.
  TAreaChoice AreaChoice() const;
  // Shows how a job ended and gives the window back to the user.
  void FinishJob(TJobStatus status);

  // Runs an event handler; an exception that escapes it is shown and the
  // window goes on.
  void RunHandler(const std::function<void()>& handler);
  // Shows a modal message box and returns the button pressed. A job that
  // ends while it is open is told once it has closed and its handler has
  // seen the answer, so that no box opens over another.
  TMessageAnswer ShowBox(const TMessage& message);
  // The job the window follows (running, or the last one ended), or null.
  TWindowJob* CurrentJob() const { return currentJob_; }
  // The running job the window follows; null when none runs.
  TFetchJob* Worker() const;
  // How many jobs have not yet made their final call.
  int LiveWorkers() const;
  // Asks every running job to stop and waits for their final calls; false
  // when one has not made it within a minute.
  bool WaitForLiveWorkers();

  // Sets the status labels (UTF-8).
  void ShowStatus(const std::string& status, const std::string& status2);
  // What lblStatus and lblStatus2 show.
  const std::string& Status() const { return status_; }
  const std::string& Status2() const { return status2_; }
  // The bar at 0, running up to maximum (at least 1).
  void SetProgressRange(int maximum);
  // The bar back at 0, its range kept.
  void RewindProgress();
  // The bar one step further, never past its maximum; returns its position.
  int StepProgress();
  // The bar at position, never past its maximum; returns where it is.
  int ShowProgressAt(int position);

 private:
  TAreaDb& Db();
  ListingKind CheckedKind() const;
  void SetChkArea(bool checked);
  void SetAllChecked(bool checked);
  bool AnyChecked() const;
  void SelectRow(int row);
  void LockForJob(bool locked);
  // The Cancel handler's steps, for the button (running: the followed job
  // has not ended) and for the job's own end.
  void CancelOrFinish(bool running);
  // The final call of the followed job that came while a box was open.
  void HandlePendingFinal();
  // Before a job starts: whether it goes on from an interrupted run of the
  // same job (request.Resume set) or replaces the file, each when the user
  // says so; false when the user wants neither. request.Items is built
  // here when a checkpoint is looked at (itemsBuilt).
  bool ChooseResumeOrReplace(TJobRequest& request, const TAreaChoice& choice, bool& itemsBuilt);
  // Runs work on a thread of its own and keeps the window painted until it
  // has returned, so that reading the user's files (a checkpoint, the file
  // a job replaces) never holds the window. Meanwhile the cursor is busy,
  // the user's input waits, and a job's end waits as while a box is open;
  // a close asked for meanwhile is kept for CloseAskedMeanwhile.
  template <typename T>
  T OffWindowThread(const std::function<T()>& work);
  // Closes the window when that was asked for while OffWindowThread
  // waited; true then, and the start in progress gives up.
  bool CloseAskedMeanwhile();
  // The message of a job that lost its site, after rows rows.
  std::string SiteUnreachableText(std::uint64_t rows) const;
  void Refuse(const std::string& text);
  void ShowDatabaseError(const std::exception& error);
  // Fetches the localities of cities before an area-store job, with the
  // window locked and its progress shown as for a job; Cancel asks and
  // stops it. True when every city's localities arrived.
  bool FetchLocalities(const TSiteSettings& site, const std::vector<TCityRef>& cities);
  // Whether the user wants the localities of cities fetched now.
  bool AskFetchLocalities(const TSiteSettings& site, const std::vector<TCityRef>& cities);
  void RunMaintenance(
      const std::function<TMaintenanceResult(TAreaDb&, const TSiteSettings&, TMaintenanceHost&, std::string&)>& command,
      bool needsSite);

  TMainView& view_;
  std::unique_ptr<TAreaDb> db_;
  bool shown_ = false;
  bool cursorSaved_ = false;
  std::string status_;
  std::string status2_;
  // Message boxes open now (ShowBox), and the followed job whose final call
  // came meanwhile.
  int boxesOpen_ = 0;
  // OffWindowThread is waiting for its work, and the window was asked to
  // close meanwhile.
  bool waitingOffThread_ = false;
  bool closeAfterWait_ = false;
  TWindowJob* finalPending_ = nullptr;
  int progressPosition_ = 0;
  int progressMaximum_ = 100;
  // Every job started and not yet cleared away; a job stays until its
  // final call has been handled, even when the window no longer follows it.
  std::vector<std::unique_ptr<TWindowJob>> jobs_;
  // The one of jobs_ the window follows, or null.
  TWindowJob* currentJob_ = nullptr;
  bool maintenanceRunning_ = false;
  // The maintenance command running is the fetch of a job's localities.
  bool fetchingLocalities_ = false;
  std::atomic<bool> maintenanceStop_{false};
  bool closeAfterMaintenance_ = false;
  // Why a job could not start (UTF-8).
  std::string startError_;
  // The file of the last job started (the window menu's commands open its
  // folder and its log); empty before the first.
  std::filesystem::path lastJobFile_;
  TOutputFormat lastJobFormat_ = TOutputFormat::Csv;
  // The last job has ended and its file has a row with a position.
  bool mapReady_ = false;
};
