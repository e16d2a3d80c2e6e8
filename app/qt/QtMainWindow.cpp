#include "app/qt/QtMainWindow.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QTime>

#include "app/DesignedLayout.h"
#include "app/qt/QtDialogs.h"
#include "app/taskbar/TaskbarProgress.h"

namespace {

QString ToQString(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

std::filesystem::path ToPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

// The title bar's height where the window has no frame yet (before it is
// first shown, or offscreen).
constexpr int kTitleHeight = 20;
// How much of the title bar a screen must show for the user to grab it.
constexpr int kGrabWidth = 40;
constexpr int kGrabHeight = 8;

}  // namespace

TQtMainWindow::TQtMainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("FrmMain");
  setWindowTitle("ミナセル");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kFormClientWidth, kFormClientHeight);
  move(0, 0);
  CreateControls();
  CreateWindowMenu();
  form_ = std::make_unique<TFrmMain>(*this);
  ConnectControls();
}

// The logic goes first: it waits for its jobs, whose events come here.
TQtMainWindow::~TQtMainWindow() { form_.reset(); }

void TQtMainWindow::RunHandler(void (TFrmMain::*handler)()) {
  form_->RunHandler([this, handler] { ((*form_).*handler)(); });
}

void TQtMainWindow::CreateWindowMenu() {
  // The desktop's window manager owns the title bar's menu: these are in
  // the window's own one.
  const auto add = [this](const char* name, const char* text, void (TFrmMain::*handler)()) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, handler] { RunHandler(handler); });
    addAction(action);
    return action;
  };
  // Until a job has written files, there are none to open.
  actOpenFolder_ = add("actOpenFolder", "保存先フォルダを開く", &TFrmMain::OpenOutputFolder);
  actOpenFolder_->setEnabled(false);
  actOpenLog_ = add("actOpenLog", "ログを開く", &TFrmMain::OpenJobLog);
  actOpenLog_->setEnabled(false);
  // Until a job has ended with a position, there is nothing to show.
  actOpenMap_ = add("actOpenMap", "地図で見る", &TFrmMain::OpenMap);
  actOpenMap_->setEnabled(false);
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addAction(separator);
  add("actVersion", "バージョン情報", &TFrmMain::ShowVersion);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // The platform opens it for the menu key; Shift+F10 opens it too, at the
  // focused control.
  auto* keyboard = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  connect(keyboard, &QShortcut::activated, this, [this] {
    const QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
    const QPoint at = focus->mapTo(this, QPoint(0, 0));
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
    QCoreApplication::sendEvent(this, &event);
  });
}

void TQtMainWindow::ConnectControls() {
  // Only what the user does reaches a handler, each run guarded: an error it
  // does not handle itself is shown and the window goes on.
  for (const TDesignedControl& designed : DesignedLayout()) {
    if (designed.Handler == nullptr) continue;
    QWidget* control = Find(designed.Name);
    const auto run = [this, handler = designed.Handler] { RunHandler(handler); };
    switch (designed.Type) {
      case TControlType::ComboBox:
        // Qt signals a choice for Enter and for a click in the open list,
        // also on the item it opened with, and for each arrow key in the
        // closed box; the arrow keys in the open list only move in it.
        connect(qobject_cast<QComboBox*>(control), qOverload<int>(&QComboBox::activated), this, [this, run](int index) {
          if (index == prefectureChosen_) return;
          prefectureChosen_ = index;
          run();
        });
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
}

void TQtMainWindow::showEvent(QShowEvent* event) {
  // The styles mark the focused control only once the keyboard has moved
  // the focus; the window starts with its mark shown.
  setAttribute(Qt::WA_KeyboardFocusChange);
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

void TQtMainWindow::SetPrefectureIndex(int index) {
  cmbArea_->setCurrentIndex(index);
  prefectureChosen_ = index;
}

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

void TQtMainWindow::FocusControl(TControl control) {
  // As though Tab had brought it there: the styles draw the focus mark then.
  setAttribute(Qt::WA_KeyboardFocusChange);
  Control(control)->setFocus(Qt::TabFocusReason);
}

void TQtMainWindow::EnableJobFileCommands(bool enabled) {
  actOpenFolder_->setEnabled(enabled);
  actOpenLog_->setEnabled(enabled);
}

void TQtMainWindow::EnableMapCommand(bool enabled) { actOpenMap_->setEnabled(enabled); }

TWindowPlace TQtMainWindow::WindowPlace() const { return {x(), y()}; }

bool TQtMainWindow::MoveWindowTo(const TWindowPlace& place) {
  // The title bar there, which the user drags the window by: enough of it
  // must lie on one screen, clear of its panels.
  const QRect frame = frameGeometry();
  const QRect title(place.Left, place.Top, frame.width(), std::max(geometry().top() - frame.top(), kTitleHeight));
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect seen = title & screen->availableGeometry();
    if (seen.width() >= kGrabWidth && seen.height() >= kGrabHeight) {
      move(place.Left, place.Top);
      return true;
    }
  }
  return false;
}

void TQtMainWindow::SetStatus(const std::string& status, const std::string& status2) {
  // A label reaches left as far as grp01 at most, clear of the area list.
  const int leftmost = FindIn(laidOut_, "grp01")->Rect.Left;
  const std::pair<const char*, const std::string*> labels[] = {{"lblStatus", &status}, {"lblStatus2", &status2}};
  for (const auto& [name, text] : labels) {
    auto* label = qobject_cast<QLabel*>(Find(name));
    const int right = FindIn(laidOut_, name)->Rect.Right();
    const QString whole = QString::fromStdString(*text);
    label->setText(whole);
    label->adjustSize();
    if (label->width() > right - leftmost) {
      // A path keeps its drive and its file name in sight.
      const QFontMetrics metrics = label->fontMetrics();
      const int margins = label->width() - metrics.horizontalAdvance(whole);
      label->setText(metrics.elidedText(whole, Qt::ElideMiddle, right - leftmost - margins));
      label->setToolTip(whole);
      label->resize(right - leftmost, label->height());
    } else {
      label->setToolTip(QString());
    }
    // Sized to its text, it keeps its designed right edge.
    label->move(right - label->width(), label->y());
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

void TQtMainWindow::ProcessPendingEventsWithoutInput() {
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQtMainWindow::Terminate() {
  // Ends the event loop without closing the window first, so that no close
  // handler runs (and writes the settings) on the way out.
  QCoreApplication::exit(0);
}

void TQtMainWindow::Close() { close(); }
