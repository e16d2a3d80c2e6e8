#pragma once

// The main window: the choice of listing and areas, Start, Clear and
// Cancel, the progress of a running job, and the settings file db/msr.ini.

#include <atomic>
#include <functional>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

#include "areadb/AreaList.h"
#include "common/SjisText.h"
#include "worker/OutputKind.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TAreaDb;
class TGuiJobHost;
struct TSiteSettings;
class TMaintenanceHost;
enum class TMaintenanceResult;
class TFetchJob;

class TFrmMain : public QWidget {
  Q_OBJECT

 public:
  // Builds the window (FormCreate): controls, taskbar interface, database check.
  explicit TFrmMain(QWidget* parent = nullptr);
  ~TFrmMain() override;

  QCheckBox* chkArea = nullptr;
  QComboBox* cmbArea = nullptr;
  QListWidget* lstArea = nullptr;
  QGroupBox* grp01 = nullptr;
  QRadioButton* rdSel1 = nullptr;
  QRadioButton* rdSel2 = nullptr;
  QRadioButton* rdSel3 = nullptr;
  QPushButton* btnAction = nullptr;
  QPushButton* btnClear = nullptr;
  QPushButton* btnCancel = nullptr;
  QLabel* lblStatus = nullptr;
  QLabel* lblStatus2 = nullptr;
  QProgressBar* prgBar = nullptr;
  QPushButton* btnUpdateArea = nullptr;
  QPushButton* btnUpdateArea2 = nullptr;
  QPushButton* btnUpdateArea3 = nullptr;

  // The database file existed when the window was created.
  bool DbPresent = false;
  // The taskbar shows job progress.
  bool TaskbarReady = false;
  // How the current or last job ended (0 running or rows, 1 no rows,
  // 2 cancelled, 5/6 closing, 7 output failed, 8 job failed, 9 site unreachable).
  int JobStatus = 0;
  // The running job; null when none runs.
  TFetchJob* Worker = nullptr;
  // The CSV file of the current or last job.
  QString OutputPath;

  // Restores the choices from the settings file (after show).
  void LoadSettings();
  // Writes the choices to the settings file (when the window closes).
  void SaveSettings();
  // Refills the area list from the database for the prefecture chosen.
  void RefillAreaList();
  // The choice the work list is built from.
  TAreaChoice AreaChoice() const;
  // Shows how a job ended and gives the window back to the user.
  void FinishJob(int status);
  // Sets the two status labels; each keeps its right edge and fits its text.
  void ShowStatus(const QString& status, const QString& status2);
  // The kind the radio buttons show; safe to read from any thread.
  OutputKind CheckedKind() const { return checkedKind_; }
  // The job the window follows (its outcome fields), or null.
  TGuiJobHost* CurrentJob() const { return currentJob_; }
  // Workers that have not yet made their final call.
  int LiveWorkers() const { return liveWorkers_; }
  // Asks every running worker to stop and waits for their final calls;
  // false when one has not made it within a minute.
  bool WaitForLiveWorkers();
  // Runs an event handler; an exception that escapes it is shown and the
  // window goes on.
  void RunHandler(const std::function<void()>& handler);

 public slots:
  void AfterShow();
  void chkAreaClick();
  void lstAreaClickCheck(QListWidgetItem* item);
  void cmbAreaClick(int index);
  void btnClearClick();
  void btnActionClick();
  // The Cancel button (finalCallFrom null) and a worker's final call.
  void btnCancelClick(TGuiJobHost* finalCallFrom = nullptr);
  // The maintenance commands AR1, AR2 and AR3 (their buttons stay hidden).
  void btnUpdateAreaClick();
  void btnUpdateArea2Click();
  void btnUpdateArea3Click();

 protected:
  void showEvent(QShowEvent* event) override;
  // FormCloseQuery: saves when idle; during a job, asks and stops it first.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  TAreaDb& Db();
  void SetAllChecked(bool checked);
  void SetItemChecked(int row, bool checked);
  bool IsChecked(int row) const;
  void SelectRow(int row);
  void LockForJob(bool locked);
  void ShowDatabaseError(const std::exception& error);
  void RunMaintenance(
      const std::function<TMaintenanceResult(TAreaDb&, const TSiteSettings&, TMaintenanceHost&, std::string&)>& command,
      bool needsSite);

  std::unique_ptr<TAreaDb> db_;
  std::atomic<OutputKind> checkedKind_{OutputKind::YamatoCenters};
  bool shown_ = false;
  bool settingChecks_ = false;
  bool cursorSaved_ = false;
  TGuiJobHost* currentJob_ = nullptr;
  int liveWorkers_ = 0;
  bool maintenanceRunning_ = false;
  std::atomic<bool> maintenanceStop_{false};
  bool closeAfterMaintenance_ = false;
  std::vector<std::unique_ptr<TGuiJobHost>> jobs_;
  // Why a job could not start (UTF-8).
  std::string startError_;
};
