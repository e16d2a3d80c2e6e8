#pragma once

// What a running job tells whoever started it. The job calls these on its
// own thread, in order; Finished comes last, exactly once, whatever
// happened. Each front end turns them into its own display: the window's
// labels, bar and taskbar button, the command line's progress line.

#include <string>

// How a job ended (TJobOutcome::Result).
enum : int {
  kJobResultNone = 0,             // no row written
  kJobResultRows = 1,             // at least one row written
  kJobResultOutputFailed = 7,     // the CSV file could not be opened or written
  kJobResultFailed = 8,           // the job broke off (its scratch file, an unexpected error)
  kJobResultSiteUnreachable = 9,  // a carrier's site could not be reached
};

// The counters of the status labels.
struct TJobCounters {
  int Processed = 0;  // items of the current work item looked at (area stores: work items begun)
  int Total = 0;      // items of the current work item (area stores: work items in all)
  int Found = 0;      // offices accepted in this job (parcel centers)
};

enum class TProgressStep {
  Started,      // the work list is known: ItemsTotal work items
  ItemStarted,  // a work item begins; ItemsDone counts the ones begun so far
  Found,        // the labels with the found counter: "12件 取得中 (3/5)"
  Items,        // the labels without it: "3/120件 取得中"
};

struct TJobProgress {
  TProgressStep Step = TProgressStep::Started;
  int ItemsDone = 0;
  int ItemsTotal = 0;
  std::string AreaLabel;  // prefecture and city of the work item (CP932)
  TJobCounters Counters;
};

struct TJobOutcome {
  int Result = kJobResultNone;
  std::string Error;  // why, for kJobResultOutputFailed and kJobResultFailed (UTF-8)
};

class TJobEvents {
 public:
  virtual ~TJobEvents() = default;
  virtual void Progress(const TJobProgress& progress) = 0;
  // Something the user should know about a job that otherwise went on,
  // such as a work item that was given up (UTF-8).
  virtual void Notice(const std::string& text) = 0;
  virtual void Finished(const TJobOutcome& outcome) = 0;
};

// The label shown for a work item: the area label cut to 22 bytes (one byte
// fewer rather than half a character) followed by "..." when it is longer.
std::string ShownAreaLabel(const std::string& areaLabel);

// The two status labels' texts (CP932) for a Found or an Items step.
struct TStatusTexts {
  std::string Status;   // the shown area label
  std::string Status2;  // "12件 取得中 (3/5)" or "3/120件 取得中"
};
TStatusTexts StatusTexts(const TJobProgress& progress);
