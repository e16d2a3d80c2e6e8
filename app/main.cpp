// minaseru: the program's window. One copy runs at a time: a second one ends
// at once with exit code 1 and shows nothing.

#include <exception>

#include <cstdlib>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "app/FrmMain.h"
#include "app/InstanceGuard.h"
#include "common/AppDir.h"
#include "common/ScratchFile.h"

namespace {

// An exception that escapes an event handler is shown, then the event loop
// ends and the program goes on to its normal exit.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      Show(QString::fromStdString(error.what()));
    } catch (...) {
      Show(QString());
    }
    return false;
  }

 private:
  void Show(const QString& message) {
    QMessageBox::critical(activeWindow(), "ミナセル", message);
    exit(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  TInstanceGuard guard("Minaseru_Search");
  if (!guard.Acquired()) return 1;

  // Scratch files of jobs and commands that were killed.
  RemoveStaleScratchFiles(AppDir() / "db");

  TApplication app(argc, argv);
  QApplication::setApplicationName("minaseru");
  QApplication::setDesktopFileName("minaseru");
  // The standard buttons and the save dialog in Japanese.
  QTranslator translator;
  if (translator.load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&translator);
  }
  TFrmMain form;
  form.show();
  QApplication::exec();
  // The loop can end while a worker still calls into the window (an error
  // shown above ended it): the window may only go once every worker is done.
  if (!form.WaitForLiveWorkers()) std::_Exit(0);
  return 0;
}
