/*
 * Plays the window's part for a worker thread on the command line. The worker's Synchronize calls
 * are queued and run by RunUntilFinished on the command's thread, which also polls for a stop
 * every 50 ms. The bar and captions the worker sets are printed to the error stream. The pump ends
 * only when btnCancelClick marks the host finished.
 */
#include "cli/CliJobHost.h"

#include <chrono>

#include "common/CodePage.h"
#include "worker/uniThread.h"

TCliJobHost::TCliJobHost(TAreaDb& db, OutputKind kind, TAreaChoice choice, std::ostream& err, bool live)
    : db_(db), kind_(kind), choice_(std::move(choice)), err_(err), live_(live) {}

bool TCliJobHost::RunUntilFinished(TMyThread& worker, const std::atomic<bool>* stopRequested) {
  bool stopped = false;
  const auto watchStop = [&] {
    if (!stopped && stopRequested != nullptr && *stopRequested) {
      stopped = true;
      // Terminate is called at most once, and the pump keeps running the queue until finished_ is
      // set.
      worker.Terminate();
    }
  };
  // A job has no time limit of its own: each download has its time-outs.
  queue_.PumpUntil(
      [&] {
        watchStop();
        return finished_;
      },
      std::chrono::steady_clock::time_point::max(), std::chrono::milliseconds(50), watchStop);
  if (live_ && (position_ > 0 || !status_.empty())) err_ << "\n";
  return stopped;
}

void TCliJobHost::BuildWorkList(TStringList& workList) { ::BuildWorkList(db_, choice_, workList); }

void TCliJobHost::ResetProgressBar(int maximum) {
  maximum_ = maximum;
  position_ = 0;
}

int TCliJobHost::StepProgressBar() {
  ++position_;
  if (live_) {
    DrawLiveLine();
  } else {
    // Runs while the worker waits, so its labels can be read here.
    err_ << "[" << position_ << "/" << maximum_ << "] " << Cp932ToUtf8(JobState.AreaLabel) << std::endl;
  }
  return position_;
}

void TCliJobHost::SetStatusCaptions(const std::string& status, const std::string& status2) {
  status_ = Cp932ToUtf8(status);
  status2_ = Cp932ToUtf8(status2);
  if (live_) DrawLiveLine();
}

void TCliJobHost::DrawLiveLine() {
  constexpr int kBarWidth = 20;
  // This is the same bar as the job events draw, with no time fields.
  const int filled = maximum_ > 0 ? position_ * kBarWidth / maximum_ : 0;
  err_ << "\r\x1b[K[" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), '-') << "] " << position_ << "/" << maximum_
       << "  " << status_ << "  " << status2_ << std::flush;
}
