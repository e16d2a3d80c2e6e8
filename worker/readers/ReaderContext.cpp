/*
 * Joins a reader to its page source, row sink and job events for one job. Page loads go through
 * FinishPageLoad, which turns an unreachable site or a failed scratch file into the job's outcome.
 * Fail records only the first failure and sets ended_, which Stopped reports. Progress events are
 * built from the last values that StepProgress stored.
 */
#include "worker/readers/ReaderContext.h"

#include <cerrno>
#include <system_error>

#include "common/CodePage.h"

TReaderContext::TReaderContext(const TSiteSettings& site, TPageSource& pages, TRowSink& rows, TJobEvents& events,
                               const std::atomic<bool>& stopRequested)
    : Site(site), pages_(pages), rows_(rows), events_(events), stopRequested_(stopRequested) {}

bool TReaderContext::GetPage(const std::string& url, TTextLines& lines) {
  return FinishPageLoad(pages_.GetPage(url, lines), url);
}

bool TReaderContext::PostPage(const THttpPost& post, TTextLines& lines) {
  return FinishPageLoad(pages_.PostPage(post, lines), "POST " + post.Url);
}

// Unreachable and FileFailed end the job. Any other load that is not Loaded returns false without
// ending it.
bool TReaderContext::FinishPageLoad(TPageLoad load, const std::string& what) {
  if (load == TPageLoad::Unreachable) {
    Fail(TJobResult::SiteUnreachable, {});
    if (LogLine) LogLine("ページを取得できませんでした（2回とも接続・受信に失敗）: " + Cp932ToUtf8(what));
  } else if (load == TPageLoad::FileFailed) {
    // Without its scratch file the job cannot read any page.
    Fail(TJobResult::Failed, pages_.FileFailure());
    if (LogLine) LogLine("ページを保存できませんでした: " + pages_.FileFailure());
  }
  // A page with an HTTP error still counts as loaded and is read. It is only counted and logged.
  if (load == TPageLoad::Loaded) {
    const int status = pages_.LastHttpStatus();
    if (status >= 400) {
      ++httpErrorPages_;
      if (LogLine) LogLine("HTTP " + std::to_string(status) + " のページ: " + Cp932ToUtf8(what));
    }
  }
  return load == TPageLoad::Loaded;
}

void TReaderContext::WriteRow(const std::vector<std::string>& fields) {
  if (!rows_.WriteRow(fields)) {
    // errno is read right after the failed write. Fail keeps any earlier outcome.
    Fail(TJobResult::OutputFailed, std::error_code(errno, std::generic_category()).message());
    return;
  }
  ++rowCount_;
  if (RowWritten) RowWritten(fields);
  // A site failure or a broken output decides the outcome even after rows.
  if (outcome_.Result == TJobResult::None) outcome_.Result = TJobResult::Rows;
}

void TReaderContext::Fail(TJobResult result, const std::string& error) {
  // Later failures leave the first result and error in place, but the job stays ended.
  if (!ended_) {
    outcome_.Result = result;
    outcome_.Error = error;
  }
  ended_ = true;
}

void TReaderContext::ResumeAt(std::uint64_t rows, int found) {
  rowCount_ = rows;
  Counters.Found = found;
  // A resumed job that already had rows reports Rows even if it writes none now.
  if (rows > 0) outcome_.Result = TJobResult::Rows;
}

void TReaderContext::StepProgress(int itemsDone, int itemsTotal, std::int64_t elapsedMs, std::int64_t leftMs) {
  itemsDone_ = itemsDone;
  itemsTotal_ = itemsTotal;
  elapsedMs_ = elapsedMs;
  leftMs_ = leftMs;
  // Later ShowFoundProgress and ShowItemProgress calls repeat these stored step numbers until the
  // next StepProgress.
  Report(TProgressStep::ItemStarted);
}

void TReaderContext::Report(TProgressStep step) {
  events_.Progress({step, itemsDone_, itemsTotal_, AreaLabel, Counters, elapsedMs_, leftMs_});
}
