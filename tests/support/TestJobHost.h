#pragma once

// A job host for tests that behaves like the window: every synchronised call
// is handed to the test's own thread, which runs it while the worker waits.
// The test thread pumps those calls in RunUntilFinished().

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "worker/JobHost.h"
#include "worker/SyncQueue.h"
#include "worker/uniThread.h"

class TTestJobHost : public TJobHost {
 public:
  // Set up by the test before the worker starts.
  OutputKind Kind = OutputKind::YamatoCenters;
  TStringList Entries;
  std::function<void()> BeforeBuild;  // may throw, as a database error would

  // Recorded on the test thread.
  int BuildCalls = 0;
  int ProgressMaximum = -1;
  int ProgressPosition = 0;
  int Steps = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> TaskbarValues;
  int FinalCalls = 0;
  bool RunningAtFinalCall = true;

  // Captions and scraper calls in the order they happened.
  std::vector<std::string> Log() const {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  void AddLog(std::string entry) {
    std::lock_guard lock(logMutex_);
    log_.push_back(std::move(entry));
  }

  void Synchronize(const std::function<void()>& call) override { queue_.RunAndWait(call); }

  // Runs the worker's synchronised calls until its final call has run.
  void RunUntilFinished(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    if (!queue_.PumpUntil([&] { return FinalCalls > 0; }, std::chrono::steady_clock::now() + timeout)) {
      throw std::runtime_error("the worker made no final call in time");
    }
  }

  OutputKind CheckedOutputKind() override { return Kind; }

  void BuildWorkList(TStringList& workList) override {
    ++BuildCalls;
    if (BeforeBuild) BeforeBuild();
    workList = Entries;
  }

  void ResetProgressBar(int maximum) override {
    ProgressMaximum = maximum;
    ProgressPosition = 0;
  }
  int StepProgressBar() override {
    ++Steps;
    return ++ProgressPosition;
  }
  int ProgressBarMaximum() const override { return ProgressMaximum; }
  void SetTaskbarProgressValue(std::int64_t completed, std::int64_t total) override {
    TaskbarValues.emplace_back(completed, total);
  }
  void SetStatusCaptions(const std::string& status, const std::string& status2) override {
    AddLog("caption " + status + " | " + status2);
  }
  void btnCancelClick() override {
    RunningAtFinalCall = Running;
    ++FinalCalls;
  }

 private:
  TSyncQueue queue_;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
};

// Runs one job with the real scrapers to its final call.
inline void RunJob(TTestJobHost& host) {
  TMyThread worker(host);
  worker.Start();
  host.RunUntilFinished();
  worker.WaitFor();
}
