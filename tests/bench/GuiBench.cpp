// The window's start, its largest area-list refill, and how long the job's
// events hold the window's thread during a job (the time each posted event
// takes to be handled there).
//   QT_QPA_PLATFORM=offscreen build/default/tests/bench/minaseru_gui_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "app/FrmMain.h"
#include "app/WindowJob.h"
#include "app/qt/QtDialogs.h"
#include "app/qt/QtMainWindow.h"
#include "common/AppDir.h"
#include "testsite/TestSite.h"

namespace {

namespace fs = std::filesystem;

fs::path Installation() {
  static const fs::path dir = [] {
    const fs::path path = fs::temp_directory_path() / "minaseru-gui-bench";
    fs::create_directories(path / "db");
    fs::copy_file(fs::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db", path / "db" / "msr_data.db",
                  fs::copy_options::overwrite_existing);
    return path;
  }();
  return dir;
}

// A window shown, once its after-show step has filled the list.
QListWidget* ShowWindow(TQtMainWindow& window) {
  window.show();
  auto* list = window.findChild<QListWidget*>("lstArea");
  while (list->currentRow() < 0) QApplication::processEvents();
  return list;
}

// From creating the window to the after-show step having filled the list.
void BM_GuiWindowShown(benchmark::State& state) {
  SetAppDir(Installation());
  for (auto _ : state) {
    TQtMainWindow window;
    benchmark::DoNotOptimize(ShowWindow(window)->count());
  }
}

// 北海道, the prefecture with the most cities: the query and the list's items.
void BM_GuiRefillLargestPrefecture(benchmark::State& state) {
  SetAppDir(Installation());
  TQtMainWindow window;
  for (auto _ : state) {
    window.SetPrefectureIndex(1);
    window.Form().RefillAreaList();
  }
  state.counters["items"] = window.AreaItemCount();
}

// A job over all 62 cities of 東京都 against a site without pages: the
// longest time one of the job's events took on the window's thread.
void BM_GuiLongestEventOnTheWindowThread(benchmark::State& state) {
  TTestSite site;
  site.Start();
  std::ofstream(Installation() / "db" / "site.ini")
      << "[Site]\nYamatoSearchHost=" << site.HostPort() << "\nYamatoListHost=" << site.HostPort() << "\nPauseMs=0\n";
  SetAppDir(Installation());
  TQtDialogs::MessageHook = [](const TMessage&) { return TMessageAnswer::No; };
  TQtDialogs::SaveFileNameHook = [](QString& name, int&) {
    name = QString::fromStdString((Installation() / "bench.csv").string());
    return true;
  };
  for (auto _ : state) {
    TQtMainWindow window;
    ShowWindow(window);
    window.SetPrefectureIndex(13);
    window.Form().cmbAreaClick();
    for (int row = 0; row < window.AreaItemCount(); ++row) window.SetAreaItemChecked(row, true);
    window.Form().btnActionClick();
    TWindowJob* job = window.Form().CurrentJob();
    while (window.Form().LiveWorkers() > 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
    state.counters["longest_ms"] = static_cast<double>(job->LongestCallNs) / 1e6;
  }
  TQtDialogs::MessageHook = nullptr;
  TQtDialogs::SaveFileNameHook = nullptr;
}

}  // namespace

BENCHMARK(BM_GuiWindowShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiRefillLargestPrefecture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiLongestEventOnTheWindowThread)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  QApplication app(argc, argv);
  SetAppDir(Installation());
  {
    // The first window of the process: what a user waits for at start.
    TQtMainWindow window;
    const int count = ShowWindow(window)->count();
    std::printf("first window shown with %d prefectures: %lld ms after the application started\n", count,
                static_cast<long long>(started.elapsed()));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
