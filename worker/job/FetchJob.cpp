#include "worker/job/FetchJob.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>

#include "common/FileErrorText.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "pages/NetworkPageSource.h"
#include "worker/job/JobJournal.h"
#include "worker/job/JobSideFiles.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/RowSink.h"
#include "worker/pagecheck/LayoutWarning.h"
#include "worker/readers/ReaderContext.h"
#include "worker/readers/Readers.h"
#include "worker/results/ChangeReport.h"

namespace {

std::string LastSystemError() { return std::error_code(errno, std::generic_category()).message(); }

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Where the job stands for its checkpoint.
TJobPosition PositionOf(const TReaderContext& context) {
  return {context.Rows(), context.Counters.Found, context.SeenIds.Items()};
}

// Walks the work list from the first item not yet done: every item counts
// for the progress bar's maximum, but only complete ones step it and reach
// the reader. Each item is begun and finished in the journal. True when
// every item was done.
bool WalkWorkList(const TJobRequest& request, TReaderContext& context, TJobJournal& journal, TLayoutWarning& layout) {
  const TListingKindInfo& kind = Listing(request.Kind);
  const TListingReader& reader = ReaderOf(request.Kind);
  const std::size_t first = request.Resume ? request.Resume->NextItem : 0;
  const int total = static_cast<int>(request.Items.size());
  int begun = static_cast<int>(std::count_if(request.Items.begin(), request.Items.begin() + first,
                                             [](const TWorkItem& item) { return item.Complete; }));
  if (kind.CountsWorkItems) {
    context.Counters.Total = total;
    context.Counters.Processed = begun;
  } else if (!request.Resume) {
    context.Counters.Found = 0;
  }
  const Clock::time_point start = Clock::now();
  int doneThisRun = 0;
  for (std::size_t i = first; i < request.Items.size(); ++i) {
    const TWorkItem& item = request.Items[i];
    journal.ItemStarted(i, context.Rows());
    if (item.Complete) {
      context.AreaLabel = item.Prefecture + item.City;
      const std::string workRequest = reader.Request(item);
      if (kind.CountsWorkItems) ++context.Counters.Processed;
      const std::int64_t elapsed = MsSince(start);
      context.StepProgress(++begun, total, elapsed, EstimateLeftMs(doneThisRun, elapsed, total - static_cast<int>(i)));
      if (kind.CountsWorkItems) context.ShowItemProgress();
      reader.Read(context, item, workRequest);
    }
    if (context.Stopped()) {
      journal.Stopped(i);
      return false;
    }
    ++doneThisRun;
    const TLayoutNotice notice = item.Complete ? layout.ItemRead() : TLayoutNotice{};
    journal.ItemFinished(i, PositionOf(context));
    if (!notice.Text.empty()) context.Notice(notice.Text, notice.Detail);
  }
  return true;
}

// Compares the result at output with the previous one beside it into the
// change report; what changed, or why it could not be told; "" without a
// previous result.
std::string ReportChanges(const std::filesystem::path& output) {
  const std::filesystem::path previous = PreviousResultPath(output);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(previous, ec)) return {};
  TDiffCounts counts;
  std::string why;
  if (!WriteChangeReport(previous, output, ChangeReportPath(output), counts, why)) {
    return "前回の結果と比べられませんでした: " + why;
  }
  return ChangeSummary(counts);
}

TJobOutcome Run(const TJobRequest& request, TJobEvents& events, const std::atomic<bool>& stop, TPageSource* pages) {
  // The claim on the file comes first: another job's file is never touched.
  std::shared_ptr<TJobLog> log = request.Log;
  if (!log) {
    if (std::string refusal = SideFileRefusal(request.OutputPath); !refusal.empty()) {
      return {TJobResult::OutputFailed, refusal};
    }
    log = std::make_shared<TJobLog>(request.OutputPath);
  }
  if (log->Claim() != TLockedFile::TResult::Locked) return {TJobResult::OutputFailed, log->ClaimRefusal()};
  // The claim ends with the job, before its starter hears of the end.
  struct TReleaseClaim {
    TJobLog& Log;
    ~TReleaseClaim() { Log.Release(); }
  } releaseClaim{*log};
  const std::unique_ptr<TRowSink> sink = MakeRowSink(request.Format, request.Kind);
  TRowSink& out = *sink;
  // Stale partial files of ours beside the output, left by a killed run.
  RemoveStalePartials(request.OutputPath);
  // A run that goes on from no finished item writes the file afresh.
  const bool goesOn = request.Resume && request.Resume->NextItem > 0;
  if (request.Resume) {
    // Checked again under the claim: nothing else can have changed it since.
    if (std::string why; !FileFitsCheckpoint(*request.Resume, request.OutputPath, why)) {
      return {TJobResult::OutputFailed, why};
    }
  }
  TJobJournal journal(request, out, *log);
  if (goesOn) {
    if (!out.Resume(request.OutputPath, request.Resume->CsvBytes, request.Resume->ContentDigest)) {
      const TJobOutcome failed{TJobResult::OutputFailed, PathToUtf8(request.OutputPath) + " を続きから書けません。"};
      journal.Ended(failed, false);
      return failed;
    }
  } else {
    // The checkpoint comes first: from the file's first byte on, it says
    // that the file is unfinished until the job has ended whole.
    std::string why;
    if (!journal.Begin(why)) {
      const TJobOutcome failed{TJobResult::OutputFailed, why};
      journal.Ended(failed, false);
      return failed;
    }
    std::error_code ec;
    const bool wasThere = std::filesystem::exists(std::filesystem::symlink_status(request.OutputPath, ec));
    if (!out.Create(request.OutputPath)) {
      const std::error_code error = LastFileError();
      const TJobOutcome failed{TJobResult::OutputFailed, "「" + PathToUtf8(request.OutputPath) +
                                                             "」を作成できません（" + FileErrorText(error) + "）"};
      out.Close();
      // What the job made of the file is no file of any use (a full disk
      // leaves a header cut short); an unfinished one of an earlier run,
      // which a resume starts afresh, neither.
      if ((!wasThere || request.Resume) &&
          std::filesystem::is_regular_file(std::filesystem::symlink_status(request.OutputPath, ec))) {
        std::filesystem::remove(request.OutputPath, ec);
      }
      if (!request.Resume) journal.Unbegin();
      journal.Ended(failed, false);
      return failed;
    }
  }
  std::unique_ptr<TPageSource> network;
  if (pages == nullptr) {
    network = std::make_unique<TNetworkPageSource>(request.Site, request.PauseMs, request.ScratchFolder, &stop);
    pages = network.get();
  }
  // The first items of this run tell whether the reader still knows the pages.
  const std::size_t first = request.Resume ? request.Resume->NextItem : 0;
  const int itemsToRead = static_cast<int>(std::count_if(request.Items.begin() + first, request.Items.end(),
                                                         [](const TWorkItem& item) { return item.Complete; }));
  TLayoutWarning layout(request.Kind, *pages, itemsToRead);
  TReaderContext context(request.Site, layout.Pages(), out, events, stop);
  context.LogLine = [&journal](const std::string& line) { journal.Line(line); };
  journal.Notice = [&context](const std::string& text) { context.Notice(text); };
  context.RowWritten = [&layout](const std::vector<std::string>& row) { layout.RowWritten(row); };
  if (request.Resume) {
    context.ResumeAt(request.Resume->Rows, request.Resume->Found);
    for (const std::string& id : request.Resume->SeenIds) context.SeenIds.Insert(id);
  }
  events.Progress({TProgressStep::Started, 0, static_cast<int>(request.Items.size()), {}, {}});
  const bool completed = WalkWorkList(request, context, journal, layout);
  // Error pages are read as the pages they are; the user hears of them once.
  if (context.HttpErrorPages() > 0) {
    context.Notice(std::to_string(context.HttpErrorPages()) +
                   " 件のページがエラー（HTTP 4xx/5xx）を返しました。ログに一覧があります。");
  }
  TJobOutcome outcome = context.Outcome();
  if (!out.Close() && outcome.Result != TJobResult::SiteUnreachable) {
    outcome = {TJobResult::OutputFailed, LastSystemError()};
  }
  outcome.Rows = context.Rows();
  outcome.Completed = completed;
  outcome.Resumable = !completed && journal.RecordsFinishedItems();
  // A job that went to its end has nothing to go on with.
  if (completed && (outcome.Result == TJobResult::Rows || outcome.Result == TJobResult::None)) journal.Whole();
  // Only a whole result says what changed since the previous one.
  if (completed && outcome.Result == TJobResult::Rows) outcome.Changes = ReportChanges(request.OutputPath);
  if (!outcome.Changes.empty()) journal.Line(outcome.Changes);
  journal.Ended(outcome, completed);
  return outcome;
}

}  // namespace

int RequestPauseMs(ListingKind kind, const TSiteSettings& site) { return EffectivePauseMs(site, JobHosts(kind, site)); }

void RunJob(const TJobRequest& request, TJobEvents& events, const std::atomic<bool>& stop, TPageSource* pages) {
  // Whatever happens inside the job, the starter gets its final event, so
  // the window is never left locked.
  TJobOutcome outcome;
  try {
    outcome = Run(request, events, stop, pages);
  } catch (const std::exception& e) {
    outcome = {TJobResult::Failed, *e.what() != '\0' ? e.what() : "unknown error"};
  } catch (...) {
    outcome = {TJobResult::Failed, "unknown error"};
  }
  events.Finished(outcome);
}

TFetchJob::TFetchJob(TJobRequest request, TJobEvents& events, std::unique_ptr<TPageSource> pages)
    : request_(std::move(request)), events_(events), pages_(std::move(pages)) {}

TFetchJob::~TFetchJob() {
  RequestStop();
  Wait();
}

void TFetchJob::Start() {
  thread_ = std::thread([this] { RunJob(request_, events_, stop_, pages_.get()); });
}

void TFetchJob::Wait() {
  if (thread_.joinable()) thread_.join();
}
