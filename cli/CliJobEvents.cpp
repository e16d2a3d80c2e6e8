/*
 * Prints a job's events to the error stream while the command's thread blocks in
 * WaitUntilFinished, with one mutex guarding every field that the job's calls and the waiter
 * share. Progress keeps the bar's maximum and position, the status texts and the times. On a
 * terminal, DrawLiveLine redraws these in place; otherwise each item start prints one line.
 * Finished stores the outcome and wakes the waiter.
 */
#include "cli/CliJobEvents.h"

#include <chrono>

#include "common/CodePage.h"
#include "common/ControlEscape.h"

bool TCliJobEvents::WaitUntilFinished(TFetchJob& job, const std::atomic<bool>* stopRequested) {
  bool stopped = false;
  std::unique_lock lock(mutex_);
  // A job has no time limit of its own: each download has its time-outs.
  do {
    // This check runs on every 50 ms wake-up, but the stop is passed to the job only once, and
    // waiting goes on until the job reports its end.
    if (!stopped && stopRequested != nullptr && *stopRequested) {
      stopped = true;
      job.RequestStop();
    }
  } while (!finishedChanged_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; }));
  // A newline closes the live line so later output starts on a fresh line, but only if a line was
  // ever drawn.
  if (live_ && (position_ > 0 || !status_.empty())) err_ << "\n";
  return stopped;
}

void TCliJobEvents::Progress(const TJobProgress& progress) {
  std::lock_guard lock(mutex_);
  switch (progress.Step) {
    case TProgressStep::Started:
      maximum_ = progress.ItemsTotal;
      position_ = 0;
      break;
    case TProgressStep::ItemStarted:
      position_ = progress.ItemsDone;
      elapsedMs_ = progress.ElapsedMs;
      leftMs_ = progress.LeftMs;
      if (live_) {
        // The labels name the item that begins, not the last one with offices.
        const TStatusTexts texts = StatusTexts(progress);
        // Page texts are converted to UTF-8 and their control characters escaped before they reach
        // the terminal.
        status_ = EscapeControlsUtf8(Cp932ToUtf8(texts.Status));
        status2_ = EscapeControlsUtf8(Cp932ToUtf8(texts.Status2));
        DrawLiveLine();
      } else {
        err_ << "[" << position_ << "/" << maximum_ << "] " << EscapeControlsUtf8(Cp932ToUtf8(progress.AreaLabel))
             << std::endl;
      }
      break;
    case TProgressStep::Found:
    // Without a live line these texts are stored but not printed.
    case TProgressStep::Items: {
      const TStatusTexts texts = StatusTexts(progress);
      status_ = EscapeControlsUtf8(Cp932ToUtf8(texts.Status));
      status2_ = EscapeControlsUtf8(Cp932ToUtf8(texts.Status2));
      if (live_) DrawLiveLine();
      break;
    }
  }
}

void TCliJobEvents::Notice(const std::string& textUtf8) {
  // A notice may name what a page held (a locality, a mark).
  const std::string text = EscapeControlsUtf8(textUtf8);
  std::lock_guard lock(mutex_);
  if (live_) {
    // The notice takes the live line's place; the line comes back below it.
    err_ << "\r\x1b[K" << text << "\n";
    DrawLiveLine();
  } else {
    err_ << text << std::endl;
  }
}

void TCliJobEvents::Finished(const TJobOutcome& outcome) {
  std::lock_guard lock(mutex_);
  Outcome = outcome;
  finished_ = true;
  finishedChanged_.notify_all();
}

void TCliJobEvents::DrawLiveLine() {
  constexpr int kBarWidth = 20;
  // Integer division rounds down: position 3 of maximum 7 gives 3*20/7 = 8 marks and 12 dashes,
  // and a zero maximum leaves the bar empty.
  const int filled = maximum_ > 0 ? position_ * kBarWidth / maximum_ : 0;
  err_ << "\r\x1b[K[" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), '-') << "] " << position_ << "/" << maximum_ << "  "
       << status_ << "  " << status2_;
  // -1 means no elapsed time has been reported yet, and an empty TimeLeftText result leaves the
  // remaining time out.
  if (elapsedMs_ >= 0) err_ << "  経過 " << ElapsedText(elapsedMs_);
  const std::string left = TimeLeftText(leftMs_);
  if (!left.empty()) err_ << "  残り " << left;
  err_ << std::flush;
}
