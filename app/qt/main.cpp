// minaseru: the program's window. One copy runs at a time: a second one
// brings the running copy's window to the front and ends with exit code 1,
// showing nothing itself.

#include <exception>

#include <cstdlib>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/InstanceGuard.h"
#include "app/qt/QtDialogs.h"
#include "app/qt/QtFrontRequest.h"
#include "app/qt/QtMainWindow.h"
#include "common/AppDir.h"
#include "common/DataFolders.h"
#include "common/PathText.h"
#include "common/ScratchFile.h"

namespace {

// The window's handlers show their own errors (TFrmMain::RunHandler); an
// exception that escapes anything else Qt calls is shown here, and the
// program goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      TQtDialogs::ShowException(activeWindow(), QString::fromStdString(error.what()));
    } catch (...) {
      TQtDialogs::ShowException(activeWindow(), QString());
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TInstanceGuard guard("Minaseru_Search");
  if (!guard.Acquired() && !guard.Error().empty()) {
    // No lock to be had: said, not taken for another copy.
    QApplication app(argc, argv);
    TQtDialogs::Message(nullptr, ExceptionMessage(guard.Error()));
    return 1;
  }
  if (!guard.Acquired()) {
    QCoreApplication app(argc, argv);
    AskRunningCopyToFront();
    return 1;
  }

  TApplication app(argc, argv);
  // An installed program's folders in the user's home: one that cannot be
  // made is named, and the program ends.
  const TDataFolders folders = DataFolders();
  try {
    PrepareDataFolders(folders);
  } catch (const std::exception& error) {
    TQtDialogs::Message(nullptr, ExceptionMessage(error.what()));
    return 1;
  }
  // Scratch files of jobs and commands that were killed.
  RemoveStaleScratchFiles(folders.Scratch);

  QApplication::setApplicationName("minaseru");
  QApplication::setDesktopFileName("minaseru");
  // The icon of the desktop's theme for an installed program, else the one
  // beside the program; the same as the Windows program's.
  QApplication::setWindowIcon(
      QIcon::fromTheme("minaseru", QIcon(QString::fromStdString(PathToUtf8(ExecutableDir() / "minaseru.png")))));
  // The standard buttons and the save dialog in Japanese.
  QTranslator translator;
  if (translator.load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&translator);
  }
  TQtMainWindow window;
  const auto frontRequests = ListenForFrontRequests(window);
  window.show();
  QApplication::exec();
  // The loop can end while a job still calls into the window (one left
  // stopping after a second Cancel): the window may only go once every
  // job is done.
  if (!window.Form().WaitForLiveWorkers()) std::_Exit(0);
  return 0;
}
