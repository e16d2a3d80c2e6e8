#pragma once

// The state one job shares between the worker and the window. The worker
// writes it; the window reads the counters and labels only inside the
// synchronised calls, while the worker waits.

#include <atomic>
#include <filesystem>
#include <string>

#include "common/SjisText.h"
#include "worker/CsvOutput.h"

// Values of the host's JobResult, the outcome the worker reports.
enum : int {
  kJobResultNone = 0,             // no row written
  kJobResultRows = 1,             // at least one row written
  kJobResultOutputFailed = 7,     // the CSV file could not be opened or written
  kJobResultFailed = 8,           // the work list could not be built, or the job broke off
  kJobResultSiteUnreachable = 9,  // a carrier's site could not be reached
};

struct TJobState {
  TCsvFile OutFile;
  TStringList WorkList;
  std::atomic<int> WorkCount{0};
  std::atomic<int> ProcessedCount{0};
  std::atomic<int> TotalCount{0};
  std::atomic<int> FoundCount{0};
  // Prefecture and city of the current work item, nothing between them.
  std::string AreaLabel;
  // City of the current SagawaBranches work item.
  std::string CurrentCity;
  // Center IDs written in this job; looked up without regard to case.
  TStringList SeenIds;
};

// The job state of the process: at most one job runs at a time. The
// counters and labels keep their values between jobs.
extern TJobState JobState;

// The folder of the jobs' scratch files (see common/ScratchFile.h): the
// installation's db/ folder.
std::filesystem::path ScratchFolder();
