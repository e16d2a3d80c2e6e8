#pragma once

// What a running job tells whoever started it. The job calls these on its
// own thread, in order; Finished comes last, exactly once, whatever
// happened. Each front end turns them into its own display: the window's
// labels, bar and taskbar button, the command line's progress line.

#include <cstdint>
#include <string>

// How a job ended (TJobOutcome::Result): the design's JobResult, 0 or 1,
// and the errors beyond it, numbered as the window's JobStatus shows them.
enum class TJobResult : int {
  None = 0,             // no row written
  Rows = 1,             // at least one row written
  OutputFailed = 7,     // the CSV file could not be opened or written
  Failed = 8,           // the job broke off (its scratch file, an unexpected error)
  SiteUnreachable = 9,  // a carrier's site could not be reached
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
  // Time since the job (or its resumed run) started, and the estimate of
  // the time left; -1 when not known yet.
  std::int64_t ElapsedMs = -1;
  std::int64_t LeftMs = -1;
};

struct TJobOutcome {
  TJobResult Result = TJobResult::None;
  std::string Error;       // why, for TJobResult::OutputFailed and TJobResult::Failed (UTF-8)
  std::uint64_t Rows = 0;  // the rows in the CSV file at the end, a resumed job's earlier ones included
  // The job read every work item: with Rows or None its file is whole, and
  // a stop asked for after that changes nothing.
  bool Completed = false;
  // A job that did not complete left a checkpoint after one or more
  // finished work items, which the same job into the same file goes on from.
  bool Resumable = false;
  // A job that read every item beside a previous result: what changed since
  // ("前回から 追加 2件・削除 1件・変更 3件", or why it could not be told;
  // UTF-8); "" otherwise.
  std::string Changes{};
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

// The two status labels' texts (CP932) for an ItemStarted, a Found or an
// Items step.
struct TStatusTexts {
  std::string Status;   // the shown area label
  std::string Status2;  // "取得中 (地域 42/62)", "12件 取得中 (3/5)" or "3/120件 取得中"
};
TStatusTexts StatusTexts(const TJobProgress& progress);

// The time a job has left, as the user reads it: "約2時間10分", "約5分",
// "1分未満"; "" when not known (negative).
std::string TimeLeftText(std::int64_t leftMs);

// How long a job has run: "0:05", "12:34", "1:02:03".
std::string ElapsedText(std::int64_t elapsedMs);

// The window's title while a job runs (UTF-8), at the start of a work
// item: "ミナセル - 35% 残り 約2時間10分", "ミナセル - 0%" before the time
// left is known. The percentage counts the finished items (ItemsDone less
// the one that begins), so a job of one item shows 0% until it ends.
std::string JobTitle(const TJobProgress& progress);

// The time left, estimated from the work items done in this run (done of
// them, in elapsedMs) for the items still to do: -1 before one is done.
std::int64_t EstimateLeftMs(int done, std::int64_t elapsedMs, int remaining);
