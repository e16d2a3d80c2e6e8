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
std::function<int(QFileDialog&)> TQtDialogs::SaveDialogHook;
std::function<bool(const QString&)> TQtDialogs::OpenFileHook;

namespace {

constexpr const char* kSaveDialogTitle = "取得情報の保存先を指定してください";

// The extension of the file type at fileType without its dot: "csv".
QString TypeSuffix(int fileType) {
  return QString::fromUtf8(OutputFormats()[static_cast<std::size_t>(fileType)].Extension).mid(1);
}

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
  // The window's logic asks before a file is replaced, once the name has
  // the type's extension.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setSizeGripEnabled(true);
  const int proposedType = fileType >= 0 && fileType < filters.size() ? fileType : 0;
  dialog.selectNameFilter(filters[proposedType]);
  dialog.setDefaultSuffix(TypeSuffix(proposedType));
  dialog.selectFile(fileName);
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters](const QString& filter) {
    const auto type = static_cast<int>(filters.indexOf(filter));
    if (type < 0) return;
    dialog.setDefaultSuffix(TypeSuffix(type));
    // The name typed so far; with none, the dialog names its folder.
    const QStringList typed = dialog.selectedFiles();
    if (typed.isEmpty() || QFileInfo(typed.first()).isDir()) return;
    const QString name = QFileInfo(typed.first()).fileName();
    if (const QString swapped = WithTypeExtension(name, type); swapped != name) dialog.selectFile(swapped);
  });
  const int result = SaveDialogHook ? SaveDialogHook(dialog) : dialog.exec();
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().first();
  // Two types share "*.csv": the filter's whole text tells them apart.
  fileType = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  return true;
}

QString TQtDialogs::WithTypeExtension(const QString& name, int fileType) {
  const QString extension = QString::fromUtf8(OutputFormats()[static_cast<std::size_t>(fileType)].Extension);
  for (const TOutputFormatInfo& format : OutputFormats()) {
    const QString other = QString::fromUtf8(format.Extension);
    if (other.compare(extension, Qt::CaseInsensitive) != 0 && name.endsWith(other, Qt::CaseInsensitive)) {
      return name.left(name.size() - other.size()) + extension;
    }
  }
  return name;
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
