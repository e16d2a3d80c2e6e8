#include "app/GuiJobHost.h"

#include <chrono>

#include <QMetaObject>
#include <QProgressBar>
#include <QThread>

#include "app/FrmMain.h"
#include "app/taskbar/W7taskbar.h"
#include "common/CodePage.h"

void TGuiJobHost::Synchronize(const std::function<void()>& call) {
  const auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    call();
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    if (ns > LongestCallNs) LongestCallNs = ns;
  };
  if (QThread::currentThread() == form_.thread()) {
    timed();
    return;
  }
  QMetaObject::invokeMethod(&form_, timed, Qt::BlockingQueuedConnection);
}

OutputKind TGuiJobHost::CheckedOutputKind() { return form_.CheckedKind(); }

void TGuiJobHost::BuildWorkList(TStringList& workList) { form_.BuildWorkList(workList); }

void TGuiJobHost::ResetProgressBar(int maximum) {
  maximum_ = maximum;
  // A bar whose range is 0 to 0 would show a busy animation instead.
  form_.prgBar->setRange(0, std::max(maximum, 1));
  form_.prgBar->setValue(0);
}

int TGuiJobHost::StepProgressBar() {
  form_.prgBar->setValue(form_.prgBar->value() + 1);
  return form_.prgBar->value();
}

void TGuiJobHost::SetTaskbarProgressValue(std::int64_t completed, std::int64_t total) {
  ::SetTaskbarProgressValue(static_cast<quint64>(completed), static_cast<quint64>(total));
}

void TGuiJobHost::SetStatusCaptions(const std::string& status, const std::string& status2) {
  form_.ShowStatus(QString::fromStdString(Cp932ToUtf8(status)), QString::fromStdString(Cp932ToUtf8(status2)));
}

void TGuiJobHost::btnCancelClick() {
  form_.RunHandler([this] { form_.btnCancelClick(this); });
}
