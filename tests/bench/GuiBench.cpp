// The window's start, its largest area-list refill, and how long the
// worker's synchronised calls hold the window's thread during a job.
//   QT_QPA_PLATFORM=offscreen build/default/tests/bench/minaseru_gui_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "app/Dialogs.h"
#include "app/FrmMain.h"
#include "app/GuiJobHost.h"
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

// From creating the window to the after-show step having filled the list.
void BM_GuiWindowShown(benchmark::State& state) {
  SetAppDir(Installation());
  for (auto _ : state) {
    TFrmMain form;
    form.show();
    while (form.lstArea->currentRow() < 0) QApplication::processEvents();
    benchmark::DoNotOptimize(form.lstArea->count());
  }
}

// 北海道, the prefecture with the most cities.
void BM_GuiRefillLargestPrefecture(benchmark::State& state) {
  SetAppDir(Installation());
  TFrmMain form;
  for (auto _ : state) {
    form.cmbArea->setCurrentIndex(1);
    form.RefillAreaList();
  }
  state.counters["items"] = form.lstArea->count();
}

// A job over all 62 cities of 東京都 against a site without pages: the
// longest time one synchronised call took on the window's thread.
void BM_GuiLongestSynchronisedCall(benchmark::State& state) {
  TTestSite site;
  site.Start();
  std::ofstream(Installation() / "db" / "site.ini")
      << "[Site]\nYamatoSearchHost=" << site.HostPort() << "\nYamatoListHost=" << site.HostPort() << "\nPauseMs=0\n";
  SetAppDir(Installation());
  TDialogs::MessageHook = [](const TMessage&) { return TMessageAnswer::No; };
  TDialogs::SaveFileNameHook = [](QString& name) {
    name = QString::fromStdString((Installation() / "bench.csv").string());
    return true;
  };
  for (auto _ : state) {
    TFrmMain form;
    form.show();
    while (form.lstArea->currentRow() < 0) QApplication::processEvents();
    form.cmbArea->setCurrentIndex(13);
    form.cmbAreaClick(13);
    for (int row = 0; row < form.lstArea->count(); ++row) form.lstArea->item(row)->setCheckState(Qt::Checked);
    form.btnAction->click();
    TGuiJobHost* job = form.CurrentJob();
    while (form.LiveWorkers() > 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
    state.counters["longest_ms"] = static_cast<double>(job->LongestCallNs) / 1e6;
  }
  TDialogs::MessageHook = nullptr;
  TDialogs::SaveFileNameHook = nullptr;
}

}  // namespace

BENCHMARK(BM_GuiWindowShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiRefillLargestPrefecture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiLongestSynchronisedCall)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  QApplication app(argc, argv);
  SetAppDir(Installation());
  {
    // The first window of the process: what a user waits for at start.
    TFrmMain form;
    form.show();
    while (form.lstArea->currentRow() < 0) QApplication::processEvents();
    std::printf("first window shown with %d prefectures: %lld ms after the application started\n",
                form.lstArea->count(), static_cast<long long>(started.elapsed()));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
