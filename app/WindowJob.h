#pragma once

// The window's side of one job: the job's events, which arrive on the job's
// thread, are posted to the window's thread and handled there in order
// (also while a message box of the window is open); progress goes to the
// window's bar, labels and taskbar button, the final event to
// TFrmMain::WorkerFinished.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "worker/job/FetchJob.h"

class TFrmMain;
class TMainView;

// The notices box's text: at most ten of a job's notices, and for the rest
// the log beside csv that holds them all.
std::string NoticesText(const std::vector<std::string>& notices, const std::filesystem::path& csv);

class TWindowJob : public TJobEvents {
 public:
  // The job of request, not yet started; pages, when given, replace the
  // carriers' sites.
  TWindowJob(TFrmMain& form, TMainView& view, TJobRequest request, std::unique_ptr<TPageSource> pages = nullptr);
  // Stops the job and waits for its thread.
  ~TWindowJob() override;

  // The job and its thread.
  std::unique_ptr<TFetchJob> Worker;
  // The job's final call has been handled on the window's thread.
  bool Ended = false;
  // The job has been made and its end has not been handled yet.
  bool Running() const { return Worker != nullptr && !Ended; }
  // From the job's final call.
  TJobResult JobResult = TJobResult::None;
  std::string JobError;
  std::uint64_t Rows = 0;
  // What changed since the previous result (UTF-8), "" when not compared.
  std::string Changes;
  // The job read every work item: a cancel that came after that is not one.
  bool Completed = false;
  // The same job into the same file can go on after the items it finished.
  bool Resumable = false;
  // What the job reported that it gave up (UTF-8).
  std::vector<std::string> Notices;
  bool TaskbarReady = false;
  // The longest time one event took on the window's thread.
  long long LongestCallNs = 0;

  // The job's events, called on its thread: each is handed to the window's.
  void Progress(const TJobProgress& progress) override;
  void Notice(const std::string& text) override;
  void Finished(const TJobOutcome& outcome) override;

 private:
  // Runs call on the window's thread, timed and guarded as a handler.
  void Post(std::function<void()> call);
  // The status labels of a step.
  void ShowTexts(const TJobProgress& progress);
  // What the title adds while the job has notices: "（お知らせ 2 件）".
  std::string NoticesSuffix() const;

  TFrmMain& form_;
  TMainView& view_;
  // The title of the item that runs, without the notices' count.
  std::string title_;
  // lblStatus2 shows a notice until the next item begins.
  bool noticeShown_ = false;
};
