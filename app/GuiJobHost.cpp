#include "app/GuiJobHost.h"

#include <chrono>

#include <QMetaObject>
#include <QProgressBar>

#include "app/FrmMain.h"
#include "app/taskbar/TaskbarProgress.h"
#include "common/CodePage.h"

TGuiJobHost::TGuiJobHost(TFrmMain& form, TJobRequest request)
    : Worker(std::make_unique<TFetchJob>(std::move(request), *this)), form_(form) {}

template <typename Call>
void TGuiJobHost::Post(Call call) {
  QMetaObject::invokeMethod(
      &form_,
      [this, call = std::move(call)] {
        const auto start = std::chrono::steady_clock::now();
        call();
        const long long ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        if (ns > LongestCallNs) LongestCallNs = ns;
      },
      Qt::QueuedConnection);
}

void TGuiJobHost::Progress(const TJobProgress& progress) {
  Post([this, progress] {
    // A job left stopping after a second Cancel no longer owns the window.
    if (form_.CurrentJob() != this) return;
    switch (progress.Step) {
      case TProgressStep::Started:
        // A bar whose range is 0 to 0 would show a busy animation instead.
        form_.prgBar->setRange(0, std::max(progress.ItemsTotal, 1));
        form_.prgBar->setValue(0);
        break;
      case TProgressStep::ItemStarted:
        form_.prgBar->setValue(form_.prgBar->value() + 1);
        if (TaskbarReady) {
          ::SetTaskbarProgressValue(static_cast<quint64>(form_.prgBar->value()),
                                    static_cast<quint64>(std::max(progress.ItemsTotal, 0)));
        }
        break;
      case TProgressStep::Found:
      case TProgressStep::Items: {
        const TStatusTexts texts = StatusTexts(progress);
        form_.ShowStatus(QString::fromStdString(Cp932ToUtf8(texts.Status)),
                         QString::fromStdString(Cp932ToUtf8(texts.Status2)));
        break;
      }
    }
  });
}

void TGuiJobHost::Notice(const std::string& text) {
  Post([this, text] { Notices.push_back(text); });
}

void TGuiJobHost::Finished(const TJobOutcome& outcome) {
  Post([this, outcome] {
    JobResult = outcome.Result;
    JobError = outcome.Error;
    form_.btnCancelClick(this);
  });
}
