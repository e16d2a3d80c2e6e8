// The three hidden maintenance buttons (AR1, AR2, AR3). Each command runs on
// the window's thread and keeps the window painted between its steps.

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/Dialogs.h"
#include "app/FrmMain.h"
#include "areadb/AreaDb.h"
#include "areadb/Maintenance.h"
#include "common/SiteSettings.h"

namespace {

// The window's bar and first status label show a command's progress.
class TWindowMaintenanceHost : public TMaintenanceHost {
 public:
  explicit TWindowMaintenanceHost(TFrmMain& form) : form_(form) {}

  void ProgressRange(int maximum) override {
    form_.prgBar->setRange(0, std::max(maximum, 1));
    form_.prgBar->setValue(0);
  }
  int ProgressStep() override {
    form_.prgBar->setValue(form_.prgBar->value() + 1);
    return form_.prgBar->value();
  }
  void ProgressReset() override { form_.prgBar->setValue(0); }
  void Status(const std::string& text) override {
    form_.ShowStatus(QString::fromStdString(text), form_.lblStatus2->text());
    form_.lblStatus->repaint();
  }
  void ProcessPendingEvents() override { QApplication::processEvents(); }
  void Done() override {
    TDialogs::Message(&form_, {"終了", "ミナセル", TMessageIcon::Information, false, false, false});
  }
  void Rejected(const std::string& statement) override {
    // The counterpart of the debugger output: the error stream.
    std::fprintf(stderr, "%s\n", statement.c_str());
  }
  int CurrentHour() override { return TDialogs::CurrentHour(); }

 private:
  TFrmMain& form_;
};

}  // namespace

void TFrmMain::RunMaintenance(
    const std::function<TMaintenanceResult(TAreaDb&, const TSiteSettings&, TMaintenanceHost&, std::string&)>& command,
    bool needsSite) {
  // Commands run only while no job and no other command runs.
  if (maintenanceRunning_ || LiveWorkers() > 0 || btnCancel->isEnabled()) {
    TDialogs::Message(this, {QString::fromStdString(MaintenanceMessage(TMaintenanceResult::Busy, "")), "Error",
                             TMessageIcon::Information, false, false, true});
    return;
  }
  TSiteSettings site;
  if (needsSite) {
    std::string error;
    if (!LoadSiteSettings(SiteSettingsPath(), site, error) || site.YamatoAddressHost.empty()) {
      TDialogs::Message(this, {QString::fromStdString(error.empty() ? SiteHostMissingMessage("YamatoAddressHost") : error),
                               "Error", TMessageIcon::Information, false, false, true});
      return;
    }
  }
  maintenanceRunning_ = true;
  maintenanceStop_ = false;
  TWindowMaintenanceHost host(*this);
  host.StopFlag = &maintenanceStop_;
  std::string error;
  TMaintenanceResult result = TMaintenanceResult::Failed;
  try {
    // A connection of its own: the window's list keeps reading the tables as
    // they were until the command completes.
    TAreaDb commandDb(AreaDbPath());
    result = command(commandDb, site, host, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  maintenanceRunning_ = false;
  if (closeAfterMaintenance_) {
    close();
    return;
  }
  if (result != TMaintenanceResult::Done) {
    TDialogs::Message(this, {QString::fromStdString(MaintenanceMessage(result, error)), "Error",
                             TMessageIcon::Information, false, false, true});
  }
}

void TFrmMain::btnUpdateAreaClick() { RunMaintenance(UpdateCities, true); }

void TFrmMain::btnUpdateArea2Click() { RunMaintenance(UpdateLocalities, true); }

void TFrmMain::btnUpdateArea3Click() {
  RunMaintenance([](TAreaDb& db, const TSiteSettings&, TMaintenanceHost& host,
                    std::string& error) { return LoadCityCodes(db, host, error); },
                 false);
}
