#pragma once

// What a carrier's reader works with while a job runs: where its pages come
// from, where its rows go, the job's counters and labels, the IDs it has
// written and whether the job is to stop. One context lives for one job;
// the job driver (FetchJob.cpp) sets the work item's label before each call.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/SiteSettings.h"
#include "common/TextLines.h"
#include "pages/PageSource.h"
#include "worker/events/JobEvents.h"
#include "worker/output/RowSink.h"
#include "worker/readers/SeenIds.h"

class TReaderContext {
 public:
  TReaderContext(const TSiteSettings& site, TPageSource& pages, TRowSink& rows, TJobEvents& events,
                 const std::atomic<bool>& stopRequested);

  // The installation's hosts.
  const TSiteSettings& Site;
  // The counters the status labels show; readers set them as they go.
  TJobCounters Counters;
  // Prefecture and city of the current work item, nothing between them (CP932).
  std::string AreaLabel;
  // Parcel-center IDs written in this job.
  TSeenIds SeenIds;

  // True once the user asked the job to stop or the job cannot go on.
  bool Stopped() const { return ended_ || stopRequested_; }

  // The page at url. False when it did not arrive: the job was stopped, or
  // it cannot go on (the site cannot be reached, the scratch file cannot be
  // written), which ends the job with that outcome.
  bool GetPage(const std::string& url, TTextLines& lines);
  // The same for a form POST.
  bool PostPage(const THttpPost& post, TTextLines& lines);

  // Appends one row; a failed write ends the job (TJobResult::OutputFailed).
  void WriteRow(const std::vector<std::string>& fields);

  // Rows written in this job.
  std::uint64_t Rows() const { return rowCount_; }
  // Pages that arrived with an HTTP error (4xx, 5xx) in this job; each is
  // read as the page it is and named in the log.
  int HttpErrorPages() const { return httpErrorPages_; }
  // Starts the count where an interrupted run of the job left it.
  void ResumeAt(std::uint64_t rows, int found);

  // Where the context notes pages that did not arrive (UTF-8); may be empty.
  std::function<void(const std::string&)> LogLine;
  // Sees each row after it was written; may be empty.
  std::function<void(const std::vector<std::string>&)> RowWritten;

  // The status labels with the found counter, and without it.
  void ShowFoundProgress() { Report(TProgressStep::Found); }
  void ShowItemProgress() { Report(TProgressStep::Items); }
  // The progress bar's step for a work item that begins.
  void StepProgress(int itemsDone, int itemsTotal, std::int64_t elapsedMs = -1, std::int64_t leftMs = -1);
  // A notice for the user (UTF-8); detail, when given, goes to the log only.
  void Notice(const std::string& text, const std::string& detail = {}) {
    if (LogLine) {
      LogLine("お知らせ: " + text);
      if (!detail.empty()) LogLine(detail);
    }
    events_.Notice(text);
  }

  // Ends the job with result (and why); the first failure counts.
  void Fail(TJobResult result, const std::string& error);
  // The outcome so far.
  const TJobOutcome& Outcome() const { return outcome_; }

 private:
  bool FinishPageLoad(TPageLoad load, const std::string& what);
  void Report(TProgressStep step);

  TPageSource& pages_;
  TRowSink& rows_;
  TJobEvents& events_;
  const std::atomic<bool>& stopRequested_;
  bool ended_ = false;
  TJobOutcome outcome_;
  int itemsDone_ = 0;
  int itemsTotal_ = 0;
  std::int64_t elapsedMs_ = -1;
  std::int64_t leftMs_ = -1;
  std::uint64_t rowCount_ = 0;
  int httpErrorPages_ = 0;
};
