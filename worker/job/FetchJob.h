#pragma once

// A fetch job: one file (CSV or GeoJSON) for one kind of listing. The front
// end fills a request (JobStart.h), the job runs it on a thread of its own
// and reports through TJobEvents; it asks its starter for nothing.
//
//   TFetchJob job(request, events);
//   job.Start();          // events arrive on the job's thread
//   job.RequestStop();    // the job stops at its next safe point
//   // ... events.Finished() has been called; the object may go:
//   // its destructor waits for the thread to end.

#include <atomic>
#include <memory>
#include <thread>

#include "pages/PageSource.h"
#include "worker/events/JobEvents.h"
#include "worker/job/JobRequest.h"

// Runs the job on the calling thread: writes the header of the kind (in the
// request's format, RowSink.h), hands each complete work item to the kind's
// reader and reports progress; ends with exactly one events.Finished(). A
// set stop ends it at the next safe point. pages, when given, replaces the
// download from the sites.
//
// Beside the file the job keeps its journal (JobJournal.h): the checkpoint
// <file>.resume and the log <file>.log. A request with Resume cuts the file
// back to the checkpoint's length and goes on with its next item.
void RunJob(const TJobRequest& request, TJobEvents& events, const std::atomic<bool>& stop,
            TPageSource* pages = nullptr);

class TFetchJob {
 public:
  TFetchJob(TJobRequest request, TJobEvents& events, std::unique_ptr<TPageSource> pages = nullptr);
  // Asks the job to stop and waits for its thread.
  ~TFetchJob();
  TFetchJob(const TFetchJob&) = delete;
  TFetchJob& operator=(const TFetchJob&) = delete;

  // Runs RunJob on a new thread.
  void Start();
  // Asks the job to stop at its next safe point; any thread.
  void RequestStop() { stop_ = true; }
  bool StopRequested() const { return stop_; }
  // Waits until the thread has ended (after Finished).
  void Wait();

 private:
  TJobRequest request_;
  TJobEvents& events_;
  std::unique_ptr<TPageSource> pages_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
