// minaseru-cli diff of two 100,000-row parcel-center results (run in
// process, the diff written to a file): 1% of the offices changed, 500
// removed and 500 added. Once as CP932 CSV, once as GeoJSON. The counters
// give each file's size and the process's peak memory. Then a 2 MB CSV with
// one stray quote at its top, which must be refused (exit 4) in one pass.
//   build/default/tests/bench/minaseru_bench --benchmark_filter=Diff

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CliRunner.h"
#include "common/CodePage.h"
#include "common/PathText.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/RowSink.h"

namespace {

constexpr int kRows = 100000;

std::vector<std::string> CenterRow(int n, bool changed) {
  const std::string id = "0" + std::to_string(1000000 + n);
  std::vector<std::string> row = {
      id,
      "千代田丸の内センター （宅急便センター）" + std::to_string(n),
      "千代田丸の内支店",
      "031" + std::to_string(n % 1000),
      "〒100-0005",
      changed ? "東京都千代田区大手町2-6-" + std::to_string(n) : "東京都千代田区丸の内1-1-" + std::to_string(n),
      "平日 8:00～21:00、土曜 8:00～20:00、日曜・祝日 9:00～18:00",
      "19:00",
      "宅急便、クール宅急便、国際宅急便",
      "ヤマト運輸 お客様センター",
      "0120-01-9625",
      "03-0000-0000",
      "8:00～21:00",
      "35.6937253923682",
      "139.758090683125",
      "http://carrier.example/p/yamato01/dtl/" + id + "/",
  };
  for (std::string& field : row) field = Utf8ToCp932(field);
  return row;
}

// Old: rows 0 to kRows-1; new: rows 500 to kRows+499, every 100th changed.
void WritePair(TOutputFormat format, const std::filesystem::path& older, const std::filesystem::path& newer) {
  const auto oldSink = MakeRowSink(format, ListingKind::YamatoCenters);
  const auto newSink = MakeRowSink(format, ListingKind::YamatoCenters);
  oldSink->Create(older);
  newSink->Create(newer);
  for (int n = 0; n < kRows; ++n) oldSink->WriteRow(CenterRow(n, false));
  for (int n = 500; n < kRows + 500; ++n) newSink->WriteRow(CenterRow(n, n % 100 == 0));
  oldSink->Close();
  newSink->Close();
}

void BM_Diff100kRows(benchmark::State& state) {
  const auto format = static_cast<TOutputFormat>(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "minaseru-bench-diff";
  std::filesystem::create_directories(dir);
  const std::string extension = FormatInfo(format).Extension;
  const std::filesystem::path older = dir / ("old" + extension);
  const std::filesystem::path newer = dir / ("new" + extension);
  WritePair(format, older, newer);
  const std::vector<std::string> args{"diff", PathToUtf8(older), PathToUtf8(newer), "-o", PathToUtf8(dir / "diff.csv")};
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (RunCli(args, out, err, {}) != kExitDifferent) state.SkipWithError(err.str().c_str());
  }
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(newer)) / 1e6;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
  std::filesystem::remove_all(dir);
}

// A quote that never closes in the first data row of 2 MB of rows: every
// later line would join its record, so the reader must not start over at
// each one.
void BM_DiffStrayQuote2Mb(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "minaseru-bench-diff-quote";
  std::filesystem::create_directories(dir);
  const std::filesystem::path older = dir / "old.csv";
  const std::filesystem::path newer = dir / "new.csv";
  const auto oldSink = MakeRowSink(TOutputFormat::Csv, ListingKind::YamatoCenters);
  oldSink->Create(older);
  oldSink->Close();
  std::filesystem::copy_file(older, newer);
  {
    std::ofstream out(newer, std::ios::binary | std::ios::app);
    out << "\"0000000,stray\r\n";
    const std::string rest = ",abcdefghij,abcdefghij,abcdefghij,abcdefghij,abcdefghij\r\n";
    for (std::size_t written = 0; written < 2000000; written += rest.size() + 8)
      out << 1000000 + written % 9000000 << rest;
  }
  const std::vector<std::string> args{"diff", PathToUtf8(older), PathToUtf8(newer)};
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (RunCli(args, out, err, {}) != kExitRefused) state.SkipWithError("the stray quote was not refused");
  }
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(newer)) / 1e6;
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_DiffStrayQuote2Mb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Diff100kRows)
    ->Arg(static_cast<int>(TOutputFormat::Csv))
    ->Arg(static_cast<int>(TOutputFormat::GeoJson))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
