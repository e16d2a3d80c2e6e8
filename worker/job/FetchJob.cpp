#include "worker/job/FetchJob.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <set>
#include <system_error>

#include "common/CodePage.h"
#include "common/PathText.h"
#include "pages/NetworkPageSource.h"
#include "worker/job/JobLog.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/RowSink.h"
#include "worker/pagecheck/LayoutWarning.h"
#include "worker/readers/ReaderContext.h"
#include "worker/readers/Readers.h"

namespace {

std::string LastSystemError() { return std::error_code(errno, std::generic_category()).message(); }

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What the log says of a work item: its place in the list and its area.
std::string ItemName(const TWorkItem& item, std::size_t index, std::size_t total) {
  std::string name =
      "[" + std::to_string(index + 1) + "/" + std::to_string(total) + "] " + Cp932ToUtf8(item.Prefecture + item.City);
  if (!item.LocalName.empty()) name += " " + Cp932ToUtf8(item.LocalName);
  return name;
}

// The job's first lines in its log: what is fetched, from where, into what.
void LogStart(TJobLog& log, const TJobRequest& request, const TListingKindInfo& kind) {
  if (request.Resume) {
    log.Line("再開: " + std::to_string(request.Resume->NextItem + 1) + "件目から（それまでの " +
             std::to_string(request.Resume->Rows) + " 件はそのまま）");
    return;
  }
  log.Line("開始: " + std::string(kind.CaptionUtf8) + "、" + std::to_string(request.Items.size()) + " 件の地域");
  std::set<std::string> areas;
  for (const TWorkItem& item : request.Items) areas.insert(Cp932ToUtf8(item.Prefecture + item.City));
  std::string list;
  for (const std::string& area : areas) list += (list.empty() ? "" : "、") + area;
  log.Line("地域: " + list);
  std::string hosts;
  for (const std::string& host : JobHosts(request.Kind, request.Site)) hosts += (hosts.empty() ? "" : "、") + host;
  log.Line("接続先: " + hosts + "（ダウンロードごとに " + std::to_string(request.PauseMs) + " ミリ秒の間隔）");
  log.Line("出力: " + PathToUtf8(request.OutputPath));
}

// Walks the work list from the first item not yet done: every item counts
// for the progress bar's maximum, but only complete ones step it and reach
// the reader. After each completed item the checkpoint moves on. True when
// every item was done.
bool WalkWorkList(const TJobRequest& request, const TListingKindInfo& kind, TReaderContext& context, TRowSink& out,
                  TJobLog& log, TJobCheckpoint& checkpoint, TLayoutWarning& layout) {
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
  const std::filesystem::path checkpointPath = CheckpointPath(request.OutputPath);
  const Clock::time_point start = Clock::now();
  int doneThisRun = 0;
  for (std::size_t i = first; i < request.Items.size(); ++i) {
    const TWorkItem& item = request.Items[i];
    const std::uint64_t rowsBefore = context.Rows();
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
      log.Line(ItemName(item, i, request.Items.size()) + ": 途中で終了（この地域は再開時にもう一度取得します）");
      return false;
    }
    ++doneThisRun;
    log.Line(ItemName(item, i, request.Items.size()) + ": " +
             (item.Complete ? std::to_string(context.Rows() - rowsBefore) + " 件" : "項目が足りないため飛ばしました"));
    if (item.Complete) {
      if (const std::string notice = layout.ItemRead(); !notice.empty()) context.Notice(notice);
    }
    checkpoint.NextItem = i + 1;
    checkpoint.CsvBytes = out.Size();
    checkpoint.Rows = context.Rows();
    checkpoint.Found = context.Counters.Found;
    checkpoint.SeenIds = context.SeenIds.Items();
    // The rows first, then the checkpoint that counts them.
    if (!out.Sync() || !WriteCheckpoint(checkpointPath, checkpoint)) {
      log.Line("中断情報を書けませんでした: " + PathToUtf8(checkpointPath));
    }
  }
  return true;
}

// What the log says of how the job ended.
std::string ResultText(const TJobOutcome& outcome, bool stopped) {
  switch (outcome.Result) {
    case TJobResult::Rows:
      return stopped ? "中断しました" : "完了しました";
    case TJobResult::None:
      return stopped ? "中断しました" : "該当する情報は見つかりませんでした";
    case TJobResult::OutputFailed:
      return "出力ファイルに書き込めませんでした: " + outcome.Error;
    case TJobResult::SiteUnreachable:
      return "サイトへのアクセスができませんでした";
    default:
      return "取得処理を続けられませんでした: " + outcome.Error;
  }
}

TJobOutcome Run(const TJobRequest& request, TJobEvents& events, const std::atomic<bool>& stop, TPageSource* pages) {
  const TListingKindInfo& kind = Listing(request.Kind);
  const std::unique_ptr<TRowSink> sink = MakeRowSink(request.Format, request.Kind);
  TRowSink& out = *sink;
  if (request.Resume) {
    if (!out.Resume(request.OutputPath, request.Resume->CsvBytes)) {
      return {TJobResult::OutputFailed, PathToUtf8(request.OutputPath) + " を続きから書けません。"};
    }
  } else if (!out.Create(request.OutputPath)) {
    return {TJobResult::OutputFailed, LastSystemError()};
  }
  // A job started afresh leaves no checkpoint of an earlier run behind.
  if (!request.Resume) {
    std::error_code ec;
    std::filesystem::remove(CheckpointPath(request.OutputPath), ec);
  }
  TJobLog log(request.OutputPath, request.Resume.has_value());
  LogStart(log, request, kind);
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
  context.LogLine = [&log](const std::string& line) { log.Line(line); };
  context.RowWritten = [&layout](const std::vector<std::string>& row) { layout.RowWritten(row); };
  TJobCheckpoint checkpoint;
  checkpoint.Kind = request.Kind;
  checkpoint.Format = request.Format;
  checkpoint.WorkListDigest = WorkListDigest(request.Items);
  checkpoint.SiteDigest = SiteDigest(request.Kind, request.Site);
  if (request.Resume) {
    context.ResumeAt(request.Resume->Rows, request.Resume->Found);
    for (const std::string& id : request.Resume->SeenIds) context.SeenIds.Insert(id);
  }
  events.Progress({TProgressStep::Started, 0, static_cast<int>(request.Items.size()), {}, {}});
  const bool completed = WalkWorkList(request, kind, context, out, log, checkpoint, layout);
  TJobOutcome outcome = context.Outcome();
  if (!out.Close() && outcome.Result != TJobResult::SiteUnreachable) {
    outcome = {TJobResult::OutputFailed, LastSystemError()};
  }
  // A job that went to its end has nothing to go on with.
  if (completed && (outcome.Result == TJobResult::Rows || outcome.Result == TJobResult::None)) {
    std::error_code ec;
    std::filesystem::remove(CheckpointPath(request.OutputPath), ec);
  }
  outcome.Rows = context.Rows();
  log.Line("終了: " + ResultText(outcome, !completed) + "（" + std::to_string(outcome.Rows) + " 件）");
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
