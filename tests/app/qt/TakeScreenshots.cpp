// Takes the README's pictures of the window: idle, and during a job against
// the demo site. Run it under a display, for instance:
//   xvfb-run -a build/default/tests/take_screenshots app/screenshots

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/FrmMain.h"
#include "app/qt/QtDialogs.h"
#include "app/qt/QtMainWindow.h"
#include "common/AppDir.h"
#include "testsite/DemoSite.h"
#include "testsite/TestSite.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: take_screenshots OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  const fs::path dir = fs::temp_directory_path() / "minaseru-screenshots";
  fs::remove_all(dir);
  fs::create_directories(dir / "db");
  fs::copy_file(fs::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db", dir / "db" / "msr_data.db");

  TTestSite site;
  TTestSite unusedHttps;
  AddDemoSite(site, unusedHttps);
  site.Start();
  std::ofstream(dir / "db" / "site.ini") << "[Site]\nYamatoSearchHost=" << site.HostPort()
                                         << "\nYamatoListHost=" << site.HostPort() << "\nPauseMs=500\n";
  std::ofstream(dir / "db" / "msr.ini") << "[Config]\nSelOption=0\nArea=13\nSelArea=111\n";
  SetAppDir(dir);
  TQtDialogs::MessageHook = [](const TMessage&) { return TMessageAnswer::No; };
  TQtDialogs::SaveFileNameHook = [&](QString& name, int&) {
    name = QString::fromStdString((dir / "centers.csv").string());
    return true;
  };

  TQtMainWindow window;
  window.show();
  auto* lstArea = window.findChild<QListWidget*>("lstArea");
  if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&] { return lstArea->currentRow() >= 0; })) {
    return 1;
  }
  QTest::qWait(200);
  window.grab().save(QString::fromStdString((out / "window-idle.png").string()));

  window.findChild<QPushButton*>("btnAction")->click();
  // Wait until the first centers have been counted.
  auto* lblStatus2 = window.findChild<QLabel*>("lblStatus2");
  if (!QTest::qWaitFor([&] { return lblStatus2->text().contains("(2/"); }, 20000)) return 1;
  window.grab().save(QString::fromStdString((out / "window-job.png").string()));
  window.findChild<QPushButton*>("btnCancel")->click();  // answered No: let the job end
  return QTest::qWaitFor([&] { return window.Form().LiveWorkers() == 0; }, 60000) ? 0 : 1;
}
