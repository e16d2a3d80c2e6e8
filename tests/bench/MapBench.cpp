// The map page of a 5,000-office parcel-center result (CP932 CSV, offices
// spread over Japan, a tenth without a position): how long writing it
// takes and how large it is, then how long headless Chromium takes to load
// it with its 4,500 markers and 5,000 table rows, with every host unknown
// (the tiles fail at once, as offline). The page notes, from the start of
// navigation, when its script was done (ready_ms) and when the first frame
// after it was drawn (drawn_ms); the iteration time is the whole browser
// run, start-up and --dump-dom included, which the empty page shows alone.
//   build/default/tests/bench/minaseru_bench --benchmark_filter=MapPage

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/CodePage.h"
#include "common/PathText.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/RowSink.h"
#include "worker/results/MapPage.h"

namespace {

constexpr int kOffices = 5000;

std::filesystem::path BenchDir() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "minaseru-bench-map";
  std::filesystem::create_directories(dir);
  return dir;
}

// Office n: on a grid from 31°N 130°E to 44°N 145°E; every tenth without a position.
std::filesystem::path WriteResult(const std::filesystem::path& dir) {
  const std::filesystem::path result = dir / "centers.csv";
  const auto sink = MakeRowSink(TOutputFormat::Csv, ListingKind::YamatoCenters);
  sink->Create(result);
  for (int n = 0; n < kOffices; ++n) {
    const std::string id = "0" + std::to_string(1000000 + n);
    const bool placed = n % 10 != 0;
    std::vector<std::string> row = {
        id,
        "千代田丸の内センター （宅急便センター）" + std::to_string(n),
        "千代田丸の内支店",
        "031" + std::to_string(n % 1000),
        "〒100-0005",
        "東京都千代田区丸の内1-1-" + std::to_string(n),
        "平日 8:00～21:00、土曜 8:00～20:00、日曜・祝日 9:00～18:00",
        "19:00",
        "宅急便、クール宅急便、国際宅急便",
        "ヤマト運輸 お客様センター",
        "0120-01-9625",
        "03-0000-0000",
        "8:00～21:00",
        placed ? std::to_string(31.0 + 13.0 * (n % 71) / 71) : "",
        placed ? std::to_string(130.0 + 15.0 * (n / 71) / 71) : "",
        "http://carrier.example/p/yamato01/dtl/" + id + "/",
    };
    for (std::string& field : row) field = Utf8ToCp932(field);
    sink->WriteRow(row);
  }
  sink->Close();
  return result;
}

void BM_MapPageWrite5000Offices(benchmark::State& state) {
  const std::filesystem::path dir = BenchDir();
  const std::filesystem::path result = WriteResult(dir);
  const std::filesystem::path page = MapPagePath(result);
  for (auto _ : state) {
    TMapPageCounts counts;
    std::string why;
    if (!WriteMapPage(result, {}, page, counts, why)) state.SkipWithError(why.c_str());
  }
  state.counters["result_mb"] = static_cast<double>(std::filesystem::file_size(result)) / 1e6;
  state.counters["page_mb"] = static_cast<double>(std::filesystem::file_size(page)) / 1e6;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MapPageWrite5000Offices)->Unit(benchmark::kMillisecond);

// The document headless Chromium made of url, every host unknown; empty
// when it did not run.
std::string RenderedDocument(const std::string& url, const std::filesystem::path& profile) {
  const std::string command =
      "chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run --user-data-dir='" +
      profile.string() +
      "' --host-resolver-rules='MAP * ~NOTFOUND' --proxy-server=http://127.0.0.1:9 --window-size=900,700 "
      "--dump-dom '" +
      url + "' 2>/dev/null";
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string document;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe.get())) > 0) document.append(buffer, got);
  return document;
}

// The page's own note of a moment (data-ready-ms, data-drawn-ms) in
// milliseconds; -1 without one.
double NotedMs(const std::string& document, const std::string& attribute) {
  const std::string mark = attribute + "=\"";
  const std::size_t at = document.find(mark);
  return at == std::string::npos ? -1 : std::stod(document.substr(at + mark.size()));
}

void BM_MapPageChromiumLoad(benchmark::State& state) {
  const bool empty = state.range(0) == 0;
  const std::filesystem::path dir = BenchDir();
  std::filesystem::path page = dir / "empty.html";
  if (empty) {
    std::FILE* file = std::fopen(page.string().c_str(), "wb");
    std::fputs("<!DOCTYPE html><title>empty</title><body data-ready-ms=\"0\" data-drawn-ms=\"0\">", file);
    std::fclose(file);
  } else {
    const std::filesystem::path result = WriteResult(dir);
    page = MapPagePath(result);
    TMapPageCounts counts;
    std::string why;
    if (!WriteMapPage(result, {}, page, counts, why)) state.SkipWithError(why.c_str());
  }
  double readyMs = 0;
  double drawnMs = 0;
  std::size_t markers = 0;
  for (auto _ : state) {
    const std::string document = RenderedDocument("file://" + page.string(), dir / "profile");
    const double ready = NotedMs(document, "data-ready-ms");
    const double drawn = NotedMs(document, "data-drawn-ms");
    if (ready < 0 || drawn < 0) {
      state.SkipWithError("chromium did not run the page to its first frame (is the chromium package installed?)");
      break;
    }
    readyMs += ready;
    drawnMs += drawn;
    const std::string marker = "class=\"office-marker";
    markers = 0;
    for (std::size_t at = document.find(marker); at != std::string::npos; at = document.find(marker, at + 1)) {
      ++markers;
    }
  }
  state.counters["page_mb"] = static_cast<double>(std::filesystem::file_size(page)) / 1e6;
  state.counters["ready_ms"] = benchmark::Counter(readyMs, benchmark::Counter::kAvgIterations);
  state.counters["drawn_ms"] = benchmark::Counter(drawnMs, benchmark::Counter::kAvgIterations);
  state.counters["markers"] = static_cast<double>(markers);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MapPageChromiumLoad)
    ->ArgName("offices")
    ->Arg(0)
    ->Arg(kOffices)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
