#include "app/qt/QtMainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QTime>

#include "app/DesignedLayout.h"
#include "app/qt/QtDialogs.h"
#include "app/taskbar/TaskbarProgress.h"

namespace {

QString ToQString(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

std::filesystem::path ToPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

}  // namespace

TQtMainWindow::TQtMainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("FrmMain");
  setWindowTitle("ミナセル");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kFormClientWidth, kFormClientHeight);
  move(0, 0);
  CreateControls();
  form_ = std::make_unique<TFrmMain>(*this);
  ConnectControls();
}

// The logic goes first: it waits for its jobs, whose events come here.
TQtMainWindow::~TQtMainWindow() { form_.reset(); }

void TQtMainWindow::ConnectControls() {
  // Only what the user does reaches a handler, each run guarded: an error it
  // does not handle itself is shown and the window goes on.
  const auto handle = [this](void (TFrmMain::*handler)()) {
    return [this, handler] { form_->RunHandler([this, handler] { ((*form_).*handler)(); }); };
  };
  for (const TDesignedControl& designed : DesignedLayout()) {
    if (designed.Handler == nullptr) continue;
    QWidget* control = Find(designed.Name);
    const auto run = handle(designed.Handler);
    switch (designed.Type) {
      case TControlType::ComboBox:
        connect(qobject_cast<QComboBox*>(control), qOverload<int>(&QComboBox::activated), this, run);
        break;
      case TControlType::List:
        connect(qobject_cast<QListWidget*>(control), &QListWidget::itemChanged, this, [this, run] {
          if (!settingChecks_) run();
        });
        break;
      default:
        connect(qobject_cast<QAbstractButton*>(control), &QAbstractButton::clicked, this, run);
        break;
    }
  }
  // The desktop's window manager owns the title bar's menu: "バージョン情報"
  // is in the window's own menu (right click).
  auto* version = new QAction("バージョン情報", this);
  version->setObjectName("actVersion");
  connect(version, &QAction::triggered, this, handle(&TFrmMain::ShowVersion));
  addAction(version);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TQtMainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  form_->FormShow();
}

void TQtMainWindow::closeEvent(QCloseEvent* event) {
  bool mayClose = false;
  form_->RunHandler([&] { mayClose = form_->FormCloseQuery(); });
  event->setAccepted(mayClose);
}

QWidget* TQtMainWindow::Find(std::string_view name) const {
  return findChild<QWidget*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

QWidget* TQtMainWindow::Control(TControl control) const {
  const auto found = controls_.find(control);
  return found != controls_.end() ? found->second : nullptr;
}

QAbstractButton* TQtMainWindow::Button(TControl control) const {
  return qobject_cast<QAbstractButton*>(Control(control));
}

bool TQtMainWindow::Checked(TControl control) const { return Button(control)->isChecked(); }

void TQtMainWindow::SetChecked(TControl control, bool checked) { Button(control)->setChecked(checked); }

bool TQtMainWindow::Enabled(TControl control) const { return Control(control)->isEnabled(); }

void TQtMainWindow::SetEnabled(TControl control, bool enabled) { Control(control)->setEnabled(enabled); }

int TQtMainWindow::PrefectureIndex() const { return cmbArea_->currentIndex(); }

void TQtMainWindow::SetPrefectureIndex(int index) { cmbArea_->setCurrentIndex(index); }

void TQtMainWindow::AddAreaItem(const QString& name) {
  auto* item = new QListWidgetItem(name, lstArea_);
  item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(Qt::Unchecked);
  item->setSizeHint(QSize(0, 16));
}

void TQtMainWindow::SetAreaItems(const std::vector<std::string>& names) {
  settingChecks_ = true;
  lstArea_->setUpdatesEnabled(false);
  lstArea_->clear();
  for (const std::string& name : names) AddAreaItem(QString::fromStdString(name));
  lstArea_->setUpdatesEnabled(true);
  settingChecks_ = false;
}

int TQtMainWindow::AreaItemCount() const { return lstArea_->count(); }

bool TQtMainWindow::AreaItemChecked(int row) const { return lstArea_->item(row)->checkState() == Qt::Checked; }

void TQtMainWindow::SetAreaItemChecked(int row, bool checked) {
  settingChecks_ = true;
  lstArea_->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  settingChecks_ = false;
}

void TQtMainWindow::SelectAreaItem(int row) { lstArea_->setCurrentRow(row); }

void TQtMainWindow::FocusAreaList() { lstArea_->setFocus(); }

void TQtMainWindow::FocusControl(TControl control) { Control(control)->setFocus(Qt::TabFocusReason); }

void TQtMainWindow::EnableJobFileCommands(bool) {}

TWindowPlace TQtMainWindow::WindowPlace() const { return {x(), y()}; }

bool TQtMainWindow::MoveWindowTo(const TWindowPlace& place) {
  move(place.Left, place.Top);
  return true;
}

void TQtMainWindow::SetStatus(const std::string& status, const std::string& status2) {
  const std::pair<const char*, const std::string*> labels[] = {{"lblStatus", &status}, {"lblStatus2", &status2}};
  for (const auto& [name, text] : labels) {
    auto* label = qobject_cast<QLabel*>(Find(name));
    label->setText(QString::fromStdString(*text));
    label->adjustSize();
    // Sized to its text, it keeps its designed right edge.
    label->move(FindDesigned(name)->Rect.Right() - label->width(), label->y());
  }
}

void TQtMainWindow::SetProgress(int position, int maximum) {
  prgBar_->setRange(0, maximum);
  prgBar_->setValue(position);
}

void TQtMainWindow::ShowProgress(bool visible) { prgBar_->setVisible(visible); }

void TQtMainWindow::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void TQtMainWindow::Repaint() { repaint(); }

TMessageAnswer TQtMainWindow::Message(const TMessage& message) { return TQtDialogs::Message(this, message); }

bool TQtMainWindow::SaveFileName(std::filesystem::path& fileName, TOutputFormat& format) {
  QString name = ToQString(fileName);
  int fileType = static_cast<int>(format);
  if (!TQtDialogs::SaveFileName(this, name, fileType)) return false;
  fileName = ToPath(name);
  format = static_cast<TOutputFormat>(fileType);
  return true;
}

bool TQtMainWindow::ConfirmReplace(const std::filesystem::path& file) {
  return TQtDialogs::ConfirmReplace(this, ToQString(file));
}

bool TQtMainWindow::OpenFile(const std::filesystem::path& file) { return TQtDialogs::OpenFile(ToQString(file)); }

int TQtMainWindow::CurrentHour() { return QTime::currentTime().hour(); }

void TQtMainWindow::SetBusyCursor(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void TQtMainWindow::Beep() { QApplication::beep(); }

void TQtMainWindow::Flash(int count, int intervalMs) { QApplication::alert(this, count * intervalMs); }

bool TQtMainWindow::InitializeTaskbar() {
#if defined(Q_OS_WIN)
  SetTaskbarWindow(winId());
#endif
  return InitializeTaskbarAPI();
}

void TQtMainWindow::SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) {
  ::SetTaskbarProgressValue(completed, total);
}

void TQtMainWindow::ClearTaskbarProgress() { SetTaskbarProgressState(TTaskBarProgressState::tbpsNone); }

void TQtMainWindow::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TQtMainWindow::ProcessPendingEvents() { QApplication::processEvents(); }

void TQtMainWindow::Terminate() {
  // Ends the event loop without closing the window first, so that no close
  // handler runs (and writes the settings) on the way out.
  QCoreApplication::exit(0);
}

void TQtMainWindow::Close() { close(); }
