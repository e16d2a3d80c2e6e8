/*
 * Runs one fetch job. Run opens the CSV and writes its header, supplies a network page source when
 * none is given, then walks the work list through the kind's reader and closes the file. RunJob
 * turns every result, including an exception, into exactly one Finished event. TFetchJob runs
 * RunJob on its own thread, and its destructor asks that thread to stop and joins it, so request_,
 * events_ and pages_ outlive the thread.
 */
#include "worker/FetchJob.h"

#include <cerrno>
#include <exception>
#include <system_error>

#include "worker/CsvOutput.h"
#include "worker/ListingKinds.h"
#include "worker/NetworkPageSource.h"
#include "worker/ReaderContext.h"

namespace {

std::string LastSystemError() { return std::error_code(errno, std::generic_category()).message(); }

// Walks the work list: every item counts for the progress bar's maximum,
// but only complete ones step it and reach the reader.
void WalkWorkList(const TJobRequest& request, const TListingKind& kind, TReaderContext& context) {
  const int total = static_cast<int>(request.Items.size());
  // Kinds that count work items show begun and total items; for the others only the found counter
  // is reset here.
  if (kind.CountsWorkItems) {
    context.Counters.Total = total;
    context.Counters.Processed = 0;
  } else {
    context.Counters.Found = 0;
  }
  int begun = 0;
  for (const TWorkItem& item : request.Items) {
    if (item.Complete) {
      // Incomplete items are skipped: they count toward total but never toward begun. For example,
      // 5 items with 2 incomplete give a total of 5 but steps 1 to 3 only.
      context.AreaLabel = item.Prefecture + item.City;
      const std::string workRequest = kind.Request(item);
      if (kind.CountsWorkItems) ++context.Counters.Processed;
      context.StepProgress(++begun, total);
      if (kind.CountsWorkItems) context.ShowItemProgress();
      kind.Read(context, item, workRequest);
    }
    // Stop is checked after every item, skipped ones included, so a stop raised during a reader
    // ends the walk after that item.
    if (context.Stopped()) break;
  }
}

TJobOutcome Run(const TJobRequest& request, TJobEvents& events, const std::atomic<bool>& stop, TPageSource* pages) {
  const TListingKind& kind = Listing(request.Kind);
  TCsvFile out;
  // If either opening the file or writing the header fails, the job ends with OutputFailed and the
  // message for errno.
  if (!out.Open(request.OutputPath) || !out.WriteLine(CsvHeaderLine(request.Kind))) {
    return {kJobResultOutputFailed, LastSystemError()};
  }
  std::unique_ptr<TPageSource> network;
  // A caller may supply its own pages; otherwise a network source is made, owned by network, and
  // lives only for this run.
  if (pages == nullptr) {
    network = std::make_unique<TNetworkPageSource>(request.Site, request.PauseMs, request.ScratchFolder, &stop);
    pages = network.get();
  }
  TReaderContext context(request.Site, *pages, out, events, stop);
  events.Progress({TProgressStep::Started, 0, static_cast<int>(request.Items.size()), {}, {}});
  WalkWorkList(request, kind, context);
  TJobOutcome outcome = context.Outcome();
  // A failure to close replaces the outcome, except when the site was unreachable, which keeps its
  // result.
  if (!out.Close() && outcome.Result != kJobResultSiteUnreachable) {
    outcome = {kJobResultOutputFailed, LastSystemError()};
  }
  return outcome;
}

}  // namespace

// The pause comes from the site settings together with the hosts this kind of job talks to.
int RequestPauseMs(OutputKind kind, const TSiteSettings& site) { return EffectivePauseMs(site, JobHosts(kind, site)); }

void RunJob(const TJobRequest& request, TJobEvents& events, const std::atomic<bool>& stop, TPageSource* pages) {
  // Whatever happens inside the job, the starter gets its final event, so
  // the window is never left locked.
  TJobOutcome outcome;
  try {
    outcome = Run(request, events, stop, pages);
  } catch (const std::exception& e) {
    // An exception with an empty message is reported as "unknown error".
    outcome = {kJobResultFailed, *e.what() != '\0' ? e.what() : "unknown error"};
  } catch (...) {
    outcome = {kJobResultFailed, "unknown error"};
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
