#include "app/WindowJob.h"

#include <algorithm>
#include <chrono>

#include "app/FrmMain.h"
#include "app/MainView.h"
#include "common/CodePage.h"
#include "common/PathText.h"
#include "worker/job/JobLog.h"

namespace {

constexpr std::size_t kNoticesShown = 10;

}  // namespace

std::string NoticesText(const std::vector<std::string>& notices, const std::filesystem::path& csv) {
  std::string text;
  for (std::size_t i = 0; i < notices.size() && i < kNoticesShown; ++i) {
    text += (text.empty() ? "" : "\n") + notices[i];
  }
  if (notices.size() > kNoticesShown) {
    text += "\nほか " + std::to_string(notices.size() - kNoticesShown) + " 件は " + PathToUtf8(TJobLog::PathFor(csv)) +
            " にあります。";
  }
  return text;
}

TWindowJob::TWindowJob(TFrmMain& form, TMainView& view, TJobRequest request, std::unique_ptr<TPageSource> pages)
    : Worker(std::make_unique<TFetchJob>(std::move(request), *this, std::move(pages))), form_(form), view_(view) {}

TWindowJob::~TWindowJob() {
  // The thread still calls into this object until it ends.
  Worker.reset();
}

void TWindowJob::Post(std::function<void()> call) {
  view_.Post([this, call = std::move(call)] {
    const auto start = std::chrono::steady_clock::now();
    form_.RunHandler(call);
    const long long ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    LongestCallNs = std::max(LongestCallNs, ns);
  });
}

void TWindowJob::Progress(const TJobProgress& progress) {
  Post([this, progress] {
    // A job left stopping after a second Cancel no longer owns the window.
    if (form_.CurrentJob() != this) return;
    switch (progress.Step) {
      case TProgressStep::Started:
        form_.SetProgressRange(progress.ItemsTotal);
        break;
      case TProgressStep::ItemStarted: {
        // A job that goes on from an interruption starts past the items done before.
        const int position = form_.ShowProgressAt(progress.ItemsDone);
        title_ = JobTitle(progress);
        view_.SetTitle(title_ + NoticesSuffix());
        if (TaskbarReady) {
          view_.SetTaskbarProgressValue(static_cast<std::uint64_t>(position),
                                        static_cast<std::uint64_t>(std::max(progress.ItemsTotal, 0)));
        }
        // The labels name the item that begins; a notice shown gives way.
        noticeShown_ = false;
        ShowTexts(progress);
        break;
      }
      case TProgressStep::Found:
      case TProgressStep::Items:
        if (!noticeShown_) ShowTexts(progress);
        break;
    }
  });
}

void TWindowJob::ShowTexts(const TJobProgress& progress) {
  const TStatusTexts texts = StatusTexts(progress);
  form_.ShowStatus(Cp932ToUtf8(texts.Status), Cp932ToUtf8(texts.Status2));
}

std::string TWindowJob::NoticesSuffix() const {
  return Notices.empty() ? std::string() : "（お知らせ " + std::to_string(Notices.size()) + " 件）";
}

void TWindowJob::Notice(const std::string& text) {
  Post([this, text] {
    Notices.push_back(text);
    if (form_.CurrentJob() != this || Ended) return;
    // Shown as it comes, until the next work item begins, without stopping
    // the job; the title keeps the count and the end lists them all.
    noticeShown_ = true;
    form_.ShowStatus(form_.Status(), text);
    if (!title_.empty()) view_.SetTitle(title_ + NoticesSuffix());
    if (Notices.size() == 1) view_.Flash(3, 700);
  });
}

void TWindowJob::Finished(const TJobOutcome& outcome) {
  Post([this, outcome] {
    JobResult = outcome.Result;
    JobError = outcome.Error;
    Rows = outcome.Rows;
    Changes = outcome.Changes;
    Completed = outcome.Completed;
    Resumable = outcome.Resumable;
    form_.WorkerFinished(*this);
  });
}
