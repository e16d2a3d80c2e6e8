// Going on with a 200,000-locality area-store job that was interrupted after
// 150,000 localities: from the start of the command line to its first
// request, which must be the 150,001st locality's.
//   build/default/tests/bench/minaseru_bench --benchmark_filter=Resume

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "areadb/AreaList.h"
#include "common/SiteSettings.h"
#include "tests/bench/LargeAreaDb.h"
#include "testsite/TestSite.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/CsvRowSink.h"

extern char** environ;

namespace {

constexpr std::size_t kDone = 150000;

void BM_ResumeAreaStores200kToFirstRequest(benchmark::State& state) {
  TTestSite site;
  site.Start();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "minaseru-bench-resume";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "db");
  MakeLargeAreaDb(dir / "db" / "msr_data.db");
  std::ofstream(dir / "db" / "site.ini") << "[Site]\nYamatoAddressHost=" << site.HostPort() << "\nPauseMs=0\n";
  TSiteSettings settings;
  settings.YamatoAddressHost = site.HostPort();

  // The checkpoint of the interrupted run, and its CSV: a header and a row
  // for each locality done.
  const std::filesystem::path csv = dir / "out.csv";
  TJobCheckpoint checkpoint;
  checkpoint.Kind = ListingKind::YamatoAreaStores;
  std::string expectedMachi;
  {
    TAreaDb db(dir / "db" / "msr_data.db");
    const std::vector<TWorkItem> items = BuildWorkItems(db, LargeAreaDbChoice());
    checkpoint.WorkListDigest = WorkListDigest(items);
    const std::string& value = items.at(kDone).LocalValue;
    expectedMachi = value.substr(value.find("MACHI="));
  }
  checkpoint.SiteDigest = SiteDigest(ListingKind::YamatoAreaStores, settings);
  checkpoint.NextItem = kDone;
  checkpoint.Rows = kDone;
  std::string rows = CsvHeaderLine(ListingKind::YamatoAreaStores) + "\r\n";
  for (std::size_t i = 0; i < kDone; ++i) rows += "\"東京都\",\"市区\",\"青葉町\",\"000-0000\"\r\n";
  checkpoint.CsvBytes = rows.size();

  const std::string program = std::string(MINASERU_INSTALL_DIR) + "/minaseru-cli";
  const std::string dirArg = dir.string();
  const std::string outArg = csv.string();
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(csv, std::ios::binary) << rows;
    WriteCheckpoint(CheckpointPath(csv), checkpoint);
    site.ClearRequests();
    state.ResumeTiming();
    const char* argv[] = {program.c_str(), "--dir", dirArg.c_str(), "fetch",        "area-stores", "--pref",
                          "東京都",        "--all", "-o",           outArg.c_str(), "--resume",    nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    posix_spawn(&pid, program.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ);
    const auto deadline = start + std::chrono::seconds(30);
    while (site.Requests().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto first = std::chrono::steady_clock::now();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::vector<TRecordedRequest> requests = site.Requests();
    if (requests.empty()) {
      state.SkipWithError("no request within 30 s");
      break;
    }
    // The first request is the next locality's; none is for one done.
    const std::string& target = requests.front().Target;
    if (!target.ends_with(expectedMachi) && target.find(expectedMachi + "&") == std::string::npos) {
      state.SkipWithError(("the first request is not the next locality's: " + requests.front().Target).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
  }
  posix_spawn_file_actions_destroy(&quiet);
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_ResumeAreaStores200kToFirstRequest)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
