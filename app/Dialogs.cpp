#include "app/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QTime>
#include <QUrl>

std::function<TMessageAnswer(const TMessage&)> TDialogs::MessageHook;
std::function<bool(QString&)> TDialogs::SaveFileNameHook;
std::function<void(const QString&)> TDialogs::OpenFileHook;
std::function<int()> TDialogs::CurrentHourHook;
std::function<void()> TDialogs::TerminateHook;

TMessageAnswer TDialogs::Message(QWidget* parent, const TMessage& message) {
  if (MessageHook) return MessageHook(message);
  QMessageBox box(message.Icon == TMessageIcon::Question ? QMessageBox::Question : QMessageBox::Information,
                  message.Caption, QString(message.Text).replace("\r\n", "\n"),
                  message.YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  if (message.YesNo) box.setDefaultButton(message.DefaultNo ? QMessageBox::No : QMessageBox::Yes);
  if (message.Topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const int pressed = box.exec();
  if (!message.YesNo) return TMessageAnswer::Ok;
  return pressed == QMessageBox::Yes ? TMessageAnswer::Yes : TMessageAnswer::No;
}

bool TDialogs::SaveFileName(QWidget* parent, QString& fileName) {
  if (SaveFileNameHook) return SaveFileNameHook(fileName);
  QFileDialog dialog(parent, "取得情報の保存先を指定してください", QString(), "CSVファイル (*.csv)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setSizeGripEnabled(true);
  dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().first();
  return true;
}

void TDialogs::OpenFile(const QString& file) {
  if (OpenFileHook) {
    OpenFileHook(file);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(file));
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
