// The three hidden maintenance buttons (AR1, AR2, AR3). Each command runs on
// the window's thread and keeps the window painted between its steps.

#include <cstdio>

#include "app/FrmMain.h"
#include "areadb/AreaDb.h"
#include "areadb/Maintenance.h"
#include "common/SiteSettings.h"

namespace {

// The window's bar and first status label show a command's progress.
class TWindowMaintenanceHost : public TMaintenanceHost {
 public:
  TWindowMaintenanceHost(TFrmMain& form, TMainView& view) : form_(form), view_(view) {}

  void ProgressRange(int maximum) override { form_.SetProgressRange(maximum); }
  int ProgressStep() override { return form_.StepProgress(); }
  void ProgressReset() override { form_.RewindProgress(); }
  void Status(const std::string& text) override {
    form_.ShowStatus(text, form_.Status2());
    view_.Repaint();
  }
  void ProcessPendingEvents() override { view_.ProcessPendingEvents(); }
  void Done() override { view_.Message({.Text = "終了", .Caption = "ミナセル", .Topmost = false}); }
  void Rejected(const std::string& statement) override {
    // The counterpart of the debugger output: the error stream.
    std::fprintf(stderr, "%s\n", statement.c_str());
  }
  int CurrentHour() override { return view_.CurrentHour(); }

 private:
  TFrmMain& form_;
  TMainView& view_;
};

}  // namespace

void TFrmMain::RunMaintenance(
    const std::function<TMaintenanceResult(TAreaDb&, const TSiteSettings&, TMaintenanceHost&, std::string&)>& command,
    bool needsSite) {
  // Commands run only while no job and no other command runs.
  if (maintenanceRunning_ || LiveWorkers() > 0 || view_.Enabled(TControl::btnCancel)) {
    Refuse(MaintenanceMessage(TMaintenanceResult::Busy, ""));
    return;
  }
  TSiteSettings site;
  if (needsSite) {
    std::string error;
    if (!LoadSiteSettings(SiteSettingsPath(), site, error) || site.YamatoAddressHost.empty()) {
      Refuse(error.empty() ? SiteHostMissingMessage("YamatoAddressHost") : error);
      return;
    }
  }
  maintenanceRunning_ = true;
  maintenanceStop_ = false;
  TWindowMaintenanceHost host(*this, view_);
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
    view_.Close();
    return;
  }
  if (result != TMaintenanceResult::Done) Refuse(MaintenanceMessage(result, error));
}

void TFrmMain::btnUpdateAreaClick() { RunMaintenance(UpdateCities, true); }

void TFrmMain::btnUpdateArea2Click() { RunMaintenance(UpdateLocalities, true); }

void TFrmMain::btnUpdateArea3Click() {
  RunMaintenance([](TAreaDb& db, const TSiteSettings&, TMaintenanceHost& host,
                    std::string& error) { return LoadCityCodes(db, host, error); },
                 false);
}
