#include "app/qt/QtDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

std::function<TMessageAnswer(const TMessage&)> TQtDialogs::MessageHook;
std::function<bool(QString&, int&)> TQtDialogs::SaveFileNameHook;
std::function<bool(const QString&)> TQtDialogs::OpenFileHook;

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

TMessageAnswer TQtDialogs::Message(QWidget* parent, const TMessage& message) {
  if (MessageHook) return MessageHook(message);
  QMessageBox box(BoxIcon(message.Icon), QString::fromStdString(message.Caption),
                  QString::fromStdString(message.Text).replace("\r\n", "\n"),
                  message.YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  if (message.YesNo) box.setDefaultButton(message.DefaultNo ? QMessageBox::No : QMessageBox::Yes);
  if (message.Topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const int pressed = box.exec();
  if (!message.YesNo) return TMessageAnswer::Ok;
  return pressed == QMessageBox::Yes ? TMessageAnswer::Yes : TMessageAnswer::No;
}

bool TQtDialogs::SaveFileName(QWidget* parent, QString& fileName, int& fileType) {
  if (SaveFileNameHook) return SaveFileNameHook(fileName, fileType);
  QStringList filters;
  for (const TOutputFormatInfo& format : OutputFormats()) {
    filters << QString::fromUtf8(format.FilterUtf8);
  }
  QFileDialog dialog(parent, kSaveDialogTitle, QString(), filters.join(";;"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setSizeGripEnabled(true);
  if (fileType >= 0 && fileType < filters.size()) dialog.selectNameFilter(filters[fileType]);
  dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().first();
  // Two types share "*.csv": the filter's whole text tells them apart.
  fileType = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  return true;
}

bool TQtDialogs::ConfirmReplace(QWidget* parent, const QString& file) {
  // The dialog's text, in the dialog's translation.
  const QString text = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                           .arg(QFileInfo(file).fileName());
  return Message(parent, {.Text = text.toStdString(),
                          .Caption = kSaveDialogTitle,
                          .Icon = TMessageIcon::Warning,
                          .YesNo = true,
                          .DefaultNo = true,
                          .Topmost = false}) == TMessageAnswer::Yes;
}

void TQtDialogs::ShowException(QWidget* parent, const QString& message) {
  Message(parent, ExceptionMessage(message.toStdString()));
}

bool TQtDialogs::OpenFile(const QString& file) {
  if (OpenFileHook) return OpenFileHook(file);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
