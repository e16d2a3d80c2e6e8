// Throughput of the text utilities on page-like CP932 text.
//   build/default/tests/bench/minaseru_bench --benchmark_filter=Text

#include <benchmark/benchmark.h>

#include <string>

#include "common/CodePage.h"
#include "common/PageText.h"
#include "common/SjisText.h"
#include "common/TextLines.h"

namespace {

// Mark-up lines with Japanese text, commas and the second-byte traps (ソ, ア).
std::string PageText(std::size_t bytes) {
  const std::string line = Utf8ToCp932(
      "<tr><th class=\"label\">営業時間</th><td>平日 8:00～21:00、土日 ソア 9:00～18:00,"
      " 東京都千代田区丸の内１－２－３</td></tr>\r\n");
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  return text;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_TextStripTags(benchmark::State& state) {
  const std::string text = PageText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(StripTags(text));
  SetBytes(state, text.size());
}

void BM_TextSplitText(benchmark::State& state) {
  const std::string text = PageText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TStringList pieces;
    SplitText(text, ",", pieces);
    benchmark::DoNotOptimize(pieces.data());
  }
  SetBytes(state, text.size());
}

void BM_TextSjisFind(benchmark::State& state) {
  // The needle never occurs, so every candidate of its first byte is checked.
  const std::string text = PageText(static_cast<std::size_t>(state.range(0)));
  const std::string needle = Utf8ToCp932("営業所コード");
  for (auto _ : state) benchmark::DoNotOptimize(SjisFind(text, needle));
  SetBytes(state, text.size());
}

void BM_TextLinesSplit(benchmark::State& state) {
  const std::string text = PageText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const TTextLines lines(text);
    benchmark::DoNotOptimize(lines.size());
  }
  SetBytes(state, text.size());
}

// The readers' way through a page: each line by its index, with the lines
// before and after it.
void BM_TextLinesByIndex(benchmark::State& state) {
  const TTextLines lines(PageText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
      bytes += lines[i - 1].size() + lines[i].size() + lines[i + 1].size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(lines.size()));
}

}  // namespace

BENCHMARK(BM_TextLinesSplit)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLinesByIndex)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextStripTags)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSplitText)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSjisFind)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
