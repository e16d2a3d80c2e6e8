#pragma once

// What the worker needs of whoever started it: the window, the command line
// or a test. The window runs each Synchronize'd call on its main thread while
// the worker waits; the command line and the tests run it straight away.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/SjisText.h"
#include "worker/JobState.h"
#include "worker/OutputKind.h"

class TJobHost {
 public:
  virtual ~TJobHost() = default;

  // Runs call on the host's main thread and returns when it has run.
  virtual void Synchronize(const std::function<void()>& call) = 0;

  // The kind the radio buttons show. Called once per job, from the worker.
  virtual OutputKind CheckedOutputKind() = 0;

  // Fills workList (empty on entry) with the entries of the user's choice.
  // Runs on the main thread; an exception ends the job (kJobResultFailed).
  virtual void BuildWorkList(TStringList& workList) = 0;

  // The progress bar: position 0, minimum 0, the given maximum, step 1.
  virtual void ResetProgressBar(int maximum) = 0;
  // Advances the bar by its step and returns the new position.
  virtual int StepProgressBar() = 0;
  virtual int ProgressBarMaximum() const = 0;

  // The taskbar button's progress; called only when TaskbarReady is set.
  virtual void SetTaskbarProgressValue(std::int64_t completed, std::int64_t total) = 0;

  // The two status labels (lblStatus, lblStatus2), CP932 text.
  virtual void SetStatusCaptions(const std::string& status, const std::string& status2) = 0;

  // The worker's final call: the job has ended (see JobResult).
  virtual void btnCancelClick() = 0;

  // Outcome of the job: a kJobResult value.
  std::atomic<int> JobResult{kJobResultNone};
  // True from the start of the worker until just before its final call.
  std::atomic<bool> Running{false};
  // Full path of the CSV file; set before the worker starts.
  std::filesystem::path OutputPath;
  // Whether the taskbar shows progress; set before the worker starts.
  bool TaskbarReady = false;
  // Details of a failed job (UTF-8), for the user; set before the final call.
  std::string JobError;
  // What the user should know about a job that otherwise went on (UTF-8),
  // such as a work item that was given up; read after the final call.
  std::vector<std::string> Notices;
};
