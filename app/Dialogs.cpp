#include "app/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTime>
#include <QUrl>

std::function<TMessageAnswer(const TMessage&)> TDialogs::MessageHook;
std::function<bool(QString&)> TDialogs::SaveFileNameHook;
std::function<bool(const QString&)> TDialogs::OpenFileHook;
std::function<int()> TDialogs::CurrentHourHook;
std::function<void()> TDialogs::TerminateHook;

namespace {

constexpr const char* kSaveDialogTitle = "取得情報の保存先を指定してください";

QMessageBox::Icon BoxIcon(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Question:
      return QMessageBox::Question;
    case TMessageIcon::Warning:
      return QMessageBox::Warning;
    case TMessageIcon::Error:
      return QMessageBox::Critical;
    case TMessageIcon::Information:
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

TMessageAnswer TDialogs::Message(QWidget* parent, const TMessage& message) {
  if (MessageHook) return MessageHook(message);
  QMessageBox box(BoxIcon(message.Icon), message.Caption, QString(message.Text).replace("\r\n", "\n"),
                  message.YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  if (message.YesNo) box.setDefaultButton(message.DefaultNo ? QMessageBox::No : QMessageBox::Yes);
  if (message.Topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const int pressed = box.exec();
  if (!message.YesNo) return TMessageAnswer::Ok;
  return pressed == QMessageBox::Yes ? TMessageAnswer::Yes : TMessageAnswer::No;
}

bool TDialogs::SaveFileName(QWidget* parent, QString& fileName) {
  if (SaveFileNameHook) return SaveFileNameHook(fileName);
  QFileDialog dialog(parent, kSaveDialogTitle, QString(), "CSVファイル (*.csv)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setSizeGripEnabled(true);
  dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().first();
  return true;
}

void TDialogs::ShowException(QWidget* parent, const QString& message) {
  Message(parent, {message, "ミナセル", TMessageIcon::Error, false, false, false});
}

bool TDialogs::ConfirmReplace(QWidget* parent, const QString& file) {
  // The dialog's text, in the dialog's translation.
  const QString text = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                           .arg(QFileInfo(file).fileName());
  return Message(parent, {text, kSaveDialogTitle, TMessageIcon::Warning, true, true, false}) == TMessageAnswer::Yes;
}

bool TDialogs::OpenFile(const QString& file) {
  if (OpenFileHook) return OpenFileHook(file);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

int TDialogs::CurrentHour() { return CurrentHourHook ? CurrentHourHook() : QTime::currentTime().hour(); }

void TDialogs::Terminate() {
  if (TerminateHook) {
    TerminateHook();
    return;
  }
  // Ends the event loop without closing the windows first, so that no close
  // handler runs (and writes the settings) on the way out.
  QCoreApplication::exit(0);
}
