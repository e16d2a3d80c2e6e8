// Work-list building on the delivered database and on a large locality
// table, and the command line's start-up to its first request.
//   build/default/tests/bench/minaseru_bench --benchmark_filter='WorkList|CliStart'

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "areadb/AreaList.h"
#include "common/CodePage.h"
#include "tests/bench/LargeAreaDb.h"
#include "testsite/TestSite.h"

// Times work-list building on the installed database with all 47 prefectures checked, and on a
// generated large database built outside the timing loop. Also times the command-line program from
// process spawn until the local test site receives its first search request. The work-list
// benchmarks report the list's size as an entries counter. The start-up benchmark reports manual
// time, taken from a timestamp that the site's request handler stores in an atomic. environ is
// declared here so posix_spawn can pass the current environment to the child.
extern char** environ;

namespace {

const std::filesystem::path kDeliveredDb = std::filesystem::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db";

void BM_WorkListAllOfJapan(benchmark::State& state) {
  TAreaDb db(kDeliveredDb);
  TAreaChoice choice;
  // Forty-seven true flags check every prefecture, so the list covers all of Japan.
  choice.Checked.assign(47, true);
  TStringList workList;
  for (auto _ : state) BuildWorkList(db, choice, workList);
  state.counters["entries"] = static_cast<double>(workList.size());
}

// One prefecture of 200 cities with 1,000 localities each.
void BM_WorkListAreaStores200k(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "minaseru-bench-areadb.db";
  // The database is written before the timing loop, so only BuildWorkList is timed; the file is
  // removed after the loop.
  MakeLargeAreaDb(file);
  TAreaDb db(file);
  const TAreaChoice choice = LargeAreaDbChoice();
  TStringList workList;
  for (auto _ : state) BuildWorkList(db, choice, workList);
  state.counters["entries"] = static_cast<double>(workList.size());
  std::filesystem::remove(file);
}

// From the start of the process to the first request at the site.
void BM_CliStartToFirstRequest(benchmark::State& state) {
  TTestSite site;
  std::atomic<std::int64_t> firstRequestNs{0};
  site.Server().Get("/p/yamato01/search.htm", [&](const httplib::Request&, httplib::Response& response) {
    std::int64_t none = 0;
    // The exchange succeeds only while the value is 0, so only the first request of a run is
    // recorded and later requests leave it unchanged.
    firstRequestNs.compare_exchange_strong(
        none, std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
    response.set_content("", "text/html");
  });
  site.Start();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "minaseru-bench-cli";
  std::filesystem::create_directories(dir / "db");
  std::filesystem::copy_file(kDeliveredDb, dir / "db" / "msr_data.db",
                             std::filesystem::copy_options::overwrite_existing);
  // Both hosts point at the local site, and PauseMs=0 keeps a pause from being added before the
  // first request.
  std::ofstream(dir / "db" / "site.ini") << "[Site]\nYamatoSearchHost=" << site.HostPort()
                                         << "\nYamatoListHost=" << site.HostPort() << "\nPauseMs=0\n";
  const std::string program = std::string(MINASERU_INSTALL_DIR) + "/minaseru-cli";
  const std::string dirArg = dir.string();
  const std::string outArg = (dir / "out.csv").string();
  for (auto _ : state) {
    // Reset so that each spawned process's first request is recorded afresh.
    firstRequestNs = 0;
    const char* argv[] = {program.c_str(), "--dir",  dirArg.c_str(), "fetch", "centers",      "--pref",
                          "東京都",        "--area", "千代田区",     "-o",    outArg.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
    int status = 0;
    // Waiting for the child to exit means its request, and so the handler's store, has happened
    // before the timestamp is read.
    waitpid(pid, &status, 0);
    // Both times come from steady_clock, so a time_point rebuilt from the stored nanosecond count
    // can be subtracted from start directly.
    const auto first = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(firstRequestNs.load()));
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_WorkListAllOfJapan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkListAreaStores200k)->Unit(benchmark::kMillisecond)->Iterations(5);
// Manual time reports only spawn-to-first-request, not the rest of the fetch or the process's
// exit.
BENCHMARK(BM_CliStartToFirstRequest)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
