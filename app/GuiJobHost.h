#pragma once

// The window's side of one job: the job's events are posted to the window's
// thread and handled there in order (also while a message box of the window
// is open); progress goes to the window's bar, labels and taskbar button.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "worker/FetchJob.h"

class TFrmMain;

class TGuiJobHost : public TJobEvents {
 public:
  TGuiJobHost(TFrmMain& form, TJobRequest request);

  // The job and its thread; kept until the job's end has been handled.
  std::unique_ptr<TFetchJob> Worker;
  // The job's end has been handled on the window's thread.
  bool Ended = false;
  // The job has started and its end has not been handled yet.
  bool Running() const { return Worker != nullptr && !Ended; }
  // From the job's end.
  int JobResult = kJobResultNone;
  std::string JobError;
  std::vector<std::string> Notices;
  std::filesystem::path OutputPath;
  bool TaskbarReady = false;
  // The longest time one event took on the window's thread.
  std::atomic<long long> LongestCallNs{0};

  void Progress(const TJobProgress& progress) override;
  void Notice(const std::string& text) override;
  void Finished(const TJobOutcome& outcome) override;

 private:
  template <typename Call>
  void Post(Call call);

  TFrmMain& form_;
};
