#pragma once

// The command line's side of a job: progress goes to the error stream (a
// live line on a terminal, else one line per work item), notices go there
// as they come (a job of hours may warn early that pages have changed), and
// the command's thread waits for the job's end while it watches for a stop
// request.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "worker/job/FetchJob.h"

class TCliJobEvents : public TJobEvents {
 public:
  TCliJobEvents(std::ostream& err, bool live) : err_(err), live_(live) {}

  // Waits for the job's end; a set *stopRequested asks it to stop. True
  // when it was asked to.
  bool WaitUntilFinished(TFetchJob& job, const std::atomic<bool>* stopRequested);

  void Progress(const TJobProgress& progress) override;
  void Notice(const std::string& text) override;
  void Finished(const TJobOutcome& outcome) override;

  // Read after the end.
  TJobOutcome Outcome;

 private:
  void DrawLiveLine();

  std::ostream& err_;
  bool live_;
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  bool finished_ = false;
  int maximum_ = 0;
  int position_ = 0;
  std::string status_;   // UTF-8
  std::string status2_;  // UTF-8
  std::int64_t elapsedMs_ = -1;
  std::int64_t leftMs_ = -1;
};
