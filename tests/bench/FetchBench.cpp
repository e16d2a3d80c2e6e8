// Cost of one download on loopback, and how long a cancelled download takes
// to give up.
//   build/default/tests/bench/minaseru_bench --benchmark_filter=Fetch

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/HttpFetch.h"
#include "testsite/TestSite.h"

namespace {

// Measures one 1 KB GET over loopback on a reused session, and how long a download from a stalling
// server takes to return once its cancel flag is set. Both benchmarks use one test site that is
// built and started on first use and then kept for the whole process. The cancel benchmark reports
// manual time: a helper thread records when it sets the flag, and the main thread records when
// HttpGetToFile returns.
TTestSite& Site() {
  static TTestSite* site = [] {
    auto* s = new TTestSite;
    AddFetchHandlers(*s);
    s->Start();
    return s;
  }();
  return *site;
}

std::filesystem::path Scratch() { return std::filesystem::temp_directory_path() / "minaseru-bench-tmp.dat"; }

void BM_FetchGet1KB(benchmark::State& state) {
  const std::string url = "http://" + Site().HostPort() + "/bytes/1024";
  THttpSession session{TSiteSettings{}};
  for (auto _ : state) {
    // The session is made once outside the loop, so each iteration can reuse its connection.
    if (HttpGetToFile(session, url, Scratch()) != TFetchResult::Completed) state.SkipWithError("download failed");
  }
  // Clears the requests recorded during the runs.
  Site().ClearRequests();
}

// Time from the stop flag to the return of a download whose server stalls.
void BM_FetchCancelLatency(benchmark::State& state) {
  const std::string url = "http://" + Site().HostPort() + "/stall";
  THttpSession session{TSiteSettings{}};
  for (auto _ : state) {
    std::atomic<bool> cancel{false};
    std::chrono::steady_clock::time_point cancelledAt;
    // The 100 ms sleep lets the download reach the stalled server before the flag is set.
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      cancelledAt = std::chrono::steady_clock::now();
      cancel = true;
    });
    benchmark::DoNotOptimize(HttpGetToFile(session, url, Scratch(), &cancel));
    const auto returnedAt = std::chrono::steady_clock::now();
    canceller.join();
    // Measures from the flag being set to the return, not the whole 100 ms wait.
    state.SetIterationTime(std::chrono::duration<double>(returnedAt - cancelledAt).count());
  }
}

}  // namespace

BENCHMARK(BM_FetchGet1KB)->Unit(benchmark::kMicrosecond)->Repetitions(10)->DisplayAggregatesOnly(true);
BENCHMARK(BM_FetchCancelLatency)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
