#pragma once

// The command line's side of a job: the worker's synchronised calls run on
// the command's own thread, which also watches for a stop request, and the
// progress the window shows in its labels and bar goes to the error stream.

#include <atomic>
#include <ostream>
#include <string>

#include "areadb/AreaList.h"
#include "worker/JobHost.h"
#include "worker/SyncQueue.h"

class TMyThread;

class TCliJobHost : public TJobHost {
 public:
  TCliJobHost(TAreaDb& db, OutputKind kind, TAreaChoice choice, std::ostream& err, bool live);

  // Runs the worker's synchronised calls until its final call; a set
  // *stopRequested asks the worker to stop. True when it was asked to.
  bool RunUntilFinished(TMyThread& worker, const std::atomic<bool>* stopRequested);

  void Synchronize(const std::function<void()>& call) override { queue_.RunAndWait(call); }
  OutputKind CheckedOutputKind() override { return kind_; }
  void BuildWorkList(TStringList& workList) override;
  void ResetProgressBar(int maximum) override;
  int StepProgressBar() override;
  int ProgressBarMaximum() const override { return maximum_; }
  void SetTaskbarProgressValue(std::int64_t, std::int64_t) override {}
  void SetStatusCaptions(const std::string& status, const std::string& status2) override;
  void btnCancelClick() override { finished_ = true; }

 private:
  void DrawLiveLine();

  TAreaDb& db_;
  OutputKind kind_;
  TAreaChoice choice_;
  std::ostream& err_;
  bool live_;
  TSyncQueue queue_;
  bool finished_ = false;
  int maximum_ = 0;
  int position_ = 0;
  std::string status_;   // UTF-8
  std::string status2_;  // UTF-8
};
