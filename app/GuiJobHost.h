#pragma once

// The window's side of one job: the worker's synchronised calls run on the
// window's thread while the worker waits (also while a message box of the
// window is open), and its progress goes to the window's bar, labels and
// taskbar button.

#include <atomic>

#include "worker/JobHost.h"

class TFrmMain;
class TMyThread;

class TGuiJobHost : public TJobHost {
 public:
  explicit TGuiJobHost(TFrmMain& form) : form_(form) {}

  // The job's worker (it frees itself after its final call).
  TMyThread* Worker = nullptr;
  // The worker has made its final call.
  bool Finished = false;
  // The longest time one synchronised call took on the window's thread.
  std::atomic<long long> LongestCallNs{0};

  void Synchronize(const std::function<void()>& call) override;
  OutputKind CheckedOutputKind() override;
  void BuildWorkList(TStringList& workList) override;
  void ResetProgressBar(int maximum) override;
  int StepProgressBar() override;
  int ProgressBarMaximum() const override { return maximum_; }
  void SetTaskbarProgressValue(std::int64_t completed, std::int64_t total) override;
  void SetStatusCaptions(const std::string& status, const std::string& status2) override;
  void btnCancelClick() override;

 private:
  TFrmMain& form_;
  int maximum_ = 0;
};
