#pragma once

// The main window's logic, apart from any toolkit: the handlers of TFrmMain
// and the state between them. The choice of listing and areas, Start, Clear
// and Cancel, a running job's progress, closing, the settings file
// db/msr.ini and the hidden maintenance buttons. It drives a TMainView; the
// view calls the handlers for what the user does, each through RunHandler.
// Everything here runs on the window's thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainView.h"
#include "areadb/AreaList.h"
#include "worker/kinds/ListingKind.h"

class TAreaDb;
class TFetchJob;
class TMaintenanceHost;
class TPageSource;
class TWindowJob;
struct TSiteSettings;
enum class TMaintenanceResult;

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
  // How the current or last job ended (0 running or rows, 1 no rows,
  // 2 cancelled, 5/6 closing, 7 output failed, 8 job failed, 9 site unreachable).
  int JobStatus = 0;
  // The running job; null when none runs.
  TFetchJob* Worker = nullptr;
  // The CSV file of the current or last job (before the save dialog: the
  // proposed name).
  std::filesystem::path OutputPath;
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
  // The Cancel button (finalCallFrom null) and a job's final call.
  void btnCancelClick(TWindowJob* finalCallFrom = nullptr);
  // Whether the window may close: saves when idle; during a job, asks and
  // stops it first.
  bool FormCloseQuery();
  // The maintenance commands AR1, AR2 and AR3 (their buttons stay hidden).
  void btnUpdateAreaClick();
  void btnUpdateArea2Click();
  void btnUpdateArea3Click();

  // "バージョン情報" of the window's system menu: the program's version.
  void ShowVersion();

  // Restores the choices from the settings file.
  void LoadSettings();
  // Writes the choices to the settings file.
  void SaveSettings();
  // Refills the area list from the database for the prefecture chosen.
  void RefillAreaList();
  // The choice the work list is built from.
  TAreaChoice AreaChoice() const;
  // Shows how a job ended and gives the window back to the user.
  void FinishJob(int status);

  // Runs an event handler; an exception that escapes it is shown and the
  // window goes on.
  void RunHandler(const std::function<void()>& handler);
  // The job the window follows, or null.
  TWindowJob* CurrentJob() const { return currentJob_; }
  // How many jobs have not yet made their final call.
  int LiveWorkers() const { return liveWorkers_; }
  // Asks every running job to stop and waits for their final calls; false
  // when one has not made it within a minute.
  bool WaitForLiveWorkers();

  // Sets the status labels (UTF-8).
  void ShowStatus(const std::string& status, const std::string& status2);
  // What lblStatus2 shows.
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
  void Refuse(const std::string& text);
  void ShowDatabaseError(const std::exception& error);
  void RunMaintenance(
      const std::function<TMaintenanceResult(TAreaDb&, const TSiteSettings&, TMaintenanceHost&, std::string&)>& command,
      bool needsSite);

  TMainView& view_;
  std::unique_ptr<TAreaDb> db_;
  bool shown_ = false;
  bool cursorSaved_ = false;
  std::string status2_;
  int progressPosition_ = 0;
  int progressMaximum_ = 100;
  TWindowJob* currentJob_ = nullptr;
  int liveWorkers_ = 0;
  // Every job started and not yet cleared away; a job stays until its
  // final call has been handled, even when the window no longer follows it.
  std::vector<std::unique_ptr<TWindowJob>> jobs_;
  bool maintenanceRunning_ = false;
  std::atomic<bool> maintenanceStop_{false};
  bool closeAfterMaintenance_ = false;
  // Why a job could not start (UTF-8).
  std::string startError_;
};
