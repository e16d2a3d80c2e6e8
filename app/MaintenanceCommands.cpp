// The three hidden maintenance buttons (AR1, AR2, AR3), and the fetch of an
// area-store job's missing localities. Each command runs on the window's
// thread and keeps the window painted between its steps.

#include <cstdint>
#include <cstdio>

#include "app/FrmMain.h"
#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "areadb/Maintenance.h"
#include "common/SiteSettings.h"
#include "worker/events/JobEvents.h"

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
  void Done() override { form_.ShowBox({.Text = "終了", .Caption = "ミナセル", .Topmost = false}); }
  void Rejected(const std::string& statement) override {
    // The counterpart of the debugger output: the error stream.
    std::fprintf(stderr, "%s\n", statement.c_str());
  }
  int CurrentHour() override { return view_.CurrentHour(); }

 private:
  TFrmMain& form_;
  TMainView& view_;
};

// The fetch of a job's localities shows its progress as a job does: the bar
// and the labels, the title and the taskbar button; it ends without "終了".
class TLocalityFetchHost : public TWindowMaintenanceHost {
 public:
  TLocalityFetchHost(TFrmMain& form, TMainView& view) : TWindowMaintenanceHost(form, view), form_(form), view_(view) {}

  void ProgressRange(int maximum) override {
    TWindowMaintenanceHost::ProgressRange(maximum);
    maximum_ = maximum;
  }
  int ProgressStep() override {
    const int position = TWindowMaintenanceHost::ProgressStep();
    TJobProgress progress;
    progress.Step = TProgressStep::ItemStarted;
    progress.ItemsDone = position;
    progress.ItemsTotal = maximum_;
    view_.SetTitle(JobTitle(progress));
    if (form_.TaskbarReady) {
      view_.SetTaskbarProgressValue(static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(maximum_));
    }
    return position;
  }
  void Done() override {}

 private:
  TFrmMain& form_;
  TMainView& view_;
  int maximum_ = 0;
};

}  // namespace

bool TFrmMain::AskFetchLocalities(const TSiteSettings& site, const std::vector<TCityRef>& cities) {
  const int seconds = LocalityFetchSeconds(cities, EffectivePauseMs(site, {site.YamatoAddressHost}));
  return ShowBox({.Text = CityNamesText(cities) + "の字・丁目がエリアデータベースにありません。今取得しますか？（約" +
                          std::to_string(seconds) + "秒）",
                  .Caption = "処理確認",
                  .Icon = TMessageIcon::Question,
                  .YesNo = true}) == TMessageAnswer::Yes;
}

bool TFrmMain::FetchLocalities(const TSiteSettings& site, const std::vector<TCityRef>& cities) {
  maintenanceRunning_ = true;
  fetchingLocalities_ = true;
  maintenanceStop_ = false;
  view_.SetBusyCursor(true);
  LockForJob(true);
  RewindProgress();
  view_.ShowProgress(true);
  ShowStatus("", "字・丁目を取得中です。");
  view_.Repaint();

  TLocalityFetchHost host(*this, view_);
  host.StopFlag = &maintenanceStop_;
  TLocalityFetch fetch;
  try {
    // A connection of its own, as the maintenance commands have.
    TAreaDb commandDb(AreaDbPath());
    fetch = UpdateCityLocalities(commandDb, site, host, cities);
  } catch (const std::exception& e) {
    fetch.Result = TMaintenanceResult::Failed;
    fetch.Error = e.what();
  }
  maintenanceRunning_ = false;
  fetchingLocalities_ = false;

  view_.SetBusyCursor(false);
  if (TaskbarReady) view_.ClearTaskbarProgress();
  view_.SetTitle("ミナセル");
  ShowStatus("", "");
  RewindProgress();
  view_.ShowProgress(false);
  LockForJob(false);
  if (closeAfterMaintenance_) {
    view_.Close();
    return false;
  }
  // Cancelled by the user: as a cancelled job, without a word.
  if (fetch.Result == TMaintenanceResult::Stopped) return false;
  if (fetch.Result != TMaintenanceResult::Done) {
    Refuse(LocalityFetchMessage(fetch));
    return false;
  }
  return true;
}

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
  if (result != TMaintenanceResult::Done) {
    Refuse(MaintenanceMessage(result, error));
  } else if (!error.empty()) {
    // Done, with what it left as it was.
    ShowBox({.Text = error, .Caption = "ミナセル", .Topmost = false});
  }
}

void TFrmMain::btnUpdateAreaClick() { RunMaintenance(UpdateCities, true); }

void TFrmMain::btnUpdateArea2Click() { RunMaintenance(UpdateLocalities, true); }

void TFrmMain::btnUpdateArea3Click() {
  RunMaintenance([](TAreaDb& db, const TSiteSettings&, TMaintenanceHost& host,
                    std::string& error) { return LoadCityCodes(db, host, error); },
                 false);
}
