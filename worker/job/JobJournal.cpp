/*
 * Keeps a job's log and its checkpoint in step with the rows it writes. The constructor opens the
 * log and holds a checkpoint of no finished item. Begin writes that checkpoint before the output
 * exists. Each ItemFinished syncs the rows and then replaces the checkpoint with the new position.
 * Whole removes the checkpoint once the file is complete. recordedNext_ follows only the
 * checkpoint that actually reached the disk, and Stopped and RecordsFinishedItems read it. A log
 * or checkpoint failure is told once through Notice and never ends the job.
 */
#include "worker/job/JobJournal.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/CodePage.h"
#include "common/FileErrorText.h"
#include "common/PathText.h"
#include "worker/kinds/ListingKinds.h"

namespace {

// The job's first lines in its log: what is fetched, from where, into what;
// a resumed run says where it goes on.
void LogStart(TJobJournal& log, const TJobRequest& request) {
  if (request.Resume) {
    // NextItem is zero-based, so adding one gives the count the user reads: NextItem 4 logs a
    // restart from item 5. The area, host and output lines are not repeated for a resumed run.
    log.Line("再開: " + std::to_string(request.Resume->NextItem + 1) + "件目から（それまでの " +
             std::to_string(request.Resume->Rows) + " 件はそのまま）");
    return;
  }
  log.Line("開始: " + std::string(Listing(request.Kind).CaptionUtf8) + "、" + std::to_string(request.Items.size()) +
           " 件の地域");
  // Each area and host once, in the order of the area list and the kind's pages.
  const auto joinOnce = [](const std::vector<std::string>& names) {
    // A linear search keeps the first-seen order of the list; a set would sort the names instead.
    std::vector<std::string> seen;
    std::string list;
    for (const std::string& name : names) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      list += (list.empty() ? "" : "、") + name;
    }
    return list;
  };
  std::vector<std::string> areas;
  for (const TWorkItem& item : request.Items) areas.push_back(Cp932ToUtf8(item.Prefecture + item.City));
  log.Line("地域: " + joinOnce(areas));
  const std::string hosts = joinOnce(JobHosts(request.Kind, request.Site));
  log.Line("接続先: " + hosts + "（ダウンロードごとに " + std::to_string(request.PauseMs) + " ミリ秒の間隔）");
  log.Line("出力: " + PathToUtf8(request.OutputPath));
}

// What the log says of how the job ended.
std::string ResultText(const TJobOutcome& outcome, bool stopped) {
  // When stopped, Rows and None both read as interrupted; the failure results give their own text
  // whether stopped or not, and Failed falls through to the generic text with outcome.Error.
  switch (outcome.Result) {
    case TJobResult::Rows:
      return stopped ? "中断しました" : "完了しました";
    case TJobResult::None:
      return stopped ? "中断しました" : "該当する情報は見つかりませんでした";
    case TJobResult::OutputFailed:
      return "出力ファイルに書き込めませんでした: " + outcome.Error;
    case TJobResult::SiteUnreachable:
      return "サイトへのアクセスができませんでした";
    case TJobResult::Failed:
      break;
  }
  return "取得処理を続けられませんでした: " + outcome.Error;
}

}  // namespace

TJobJournal::TJobJournal(const TJobRequest& request, TRowSink& rows, TJobLog& log)
    : request_(request), rows_(rows), log_(log) {
  log_.Begin(request.Resume.has_value());
  checkpoint_ = BegunCheckpoint(request.Kind, request.Format, request.Items, request.Site);
  // checkpoint_ starts as a checkpoint of no finished item even when resuming, but the file on
  // disk still records the resume point, so recordedNext_ starts from it.
  if (request.Resume) recordedNext_ = request.Resume->NextItem;
  LogStart(*this, request);
}

bool TJobJournal::Begin(std::string& why) {
  const std::filesystem::path path = CheckpointPath(request_.OutputPath);
  std::error_code error;
  if (WriteCheckpoint(path, checkpoint_, &error)) return true;
  why = "中断情報「" + PathToUtf8(path) + "」を書き込めませんでした（" + FileErrorText(error) + "）。";
  return false;
}

void TJobJournal::Unbegin() {
  std::error_code ec;
  std::filesystem::remove(CheckpointPath(request_.OutputPath), ec);
}

void TJobJournal::Line(const std::string& textUtf8) {
  // Only the first failed log write reaches Notice; later failures pass silently, and nothing is
  // told when Notice is unset.
  if (log_.Line(textUtf8) || logFailureTold_) return;
  logFailureTold_ = true;
  if (Notice) {
    Notice("取得のログ「" + PathToUtf8(TJobLog::PathFor(request_.OutputPath)) +
           "」に書き込めませんでした（ディスクの空きが足りない可能性があります）。取得は続けます。");
  }
}

std::string TJobJournal::ItemName(std::size_t index) const {
  const TWorkItem& item = request_.Items[index];
  // With 12 items, index 0 gives "[1/12] " followed by the area's UTF-8 name.
  std::string name = "[" + std::to_string(index + 1) + "/" + std::to_string(request_.Items.size()) + "] " +
                     Cp932ToUtf8(item.Prefecture + item.City);
  if (!item.LocalName.empty()) name += " " + Cp932ToUtf8(item.LocalName);
  return name;
}

void TJobJournal::ItemStarted(std::size_t, std::uint64_t rows) { rowsAtItemStart_ = rows; }

void TJobJournal::ItemFinished(std::size_t index, const TJobPosition& position) {
  // Rows are counted from ItemStarted: 120 at the start and 135 now log "15 件".
  Line(ItemName(index) + ": " +
       (request_.Items[index].Complete ? std::to_string(position.Rows - rowsAtItemStart_) + " 件"
                                       : "項目が足りないため飛ばしました"));
  checkpoint_.NextItem = index + 1;
  checkpoint_.CsvBytes = rows_.Size();
  checkpoint_.Rows = position.Rows;
  checkpoint_.Found = position.Found;
  checkpoint_.ContentDigest = rows_.ContentDigest();
  checkpoint_.SeenIds = position.SeenIds;
  // The rows first, then the checkpoint that counts them.
  const std::filesystem::path path = CheckpointPath(request_.OutputPath);
  // Sync comes first so a checkpoint never counts bytes that are not yet on disk. If either step
  // fails, recordedNext_ keeps the last item that was recorded.
  const bool recorded = rows_.Sync() && WriteCheckpoint(path, checkpoint_);
  if (recorded) recordedNext_ = checkpoint_.NextItem;
  if (!recorded && !checkpointFailureTold_) {
    // Once: a full disk would say it after every item.
    checkpointFailureTold_ = true;
    Line("中断情報を書けませんでした: " + PathToUtf8(path));
    if (Notice) {
      Notice("中断情報「" + PathToUtf8(path) +
             "」を書き込めませんでした（ディスクの空きが足りない可能性があります）。取得は続けますが、"
             "中断したときは続きから取得できないことがあります。");
    }
  }
}

void TJobJournal::Stopped(std::size_t index) {
  // Going on starts at the item after the last one the checkpoint records.
  Line(ItemName(index) + (recordedNext_ == index ? ": 途中で終了（この地域は再開時にもう一度取得します）"
                                                 : ": 途中で終了（再開時には中断情報の位置からもう一度取得します）"));
}

void TJobJournal::Whole() {
  const std::filesystem::path path = CheckpointPath(request_.OutputPath);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  // std::filesystem::remove reports an absent file without an error, so a checkpoint that is
  // already gone counts as removed.
  if (!ec) return;
  // Left there, it would have the whole file taken for an unfinished one.
  Line("中断情報を削除できませんでした: " + PathToUtf8(path) + "（" + FileErrorText(ec) + "）");
  if (Notice) {
    Notice("取得は完了しましたが、中断情報「" + PathToUtf8(path) + "」を削除できませんでした（" + FileErrorText(ec) +
           "）。このファイルを削除してください。残っていると、次回の取得は今回の結果を前回の結果として残しません。");
  }
}

void TJobJournal::Ended(const TJobOutcome& outcome, bool completed) {
  Line("終了: " + ResultText(outcome, !completed) + "（" + std::to_string(outcome.Rows) + " 件）");
}
