// What a downloaded page costs in memory once it is read as lines, as a
// page source reads it (LoadLines from the scratch file): the heap's peak
// while the page is loaded, less what was in use before, for 32 MiB pages
// of three shapes. A page of line breaks only must stay within three times
// a one-line page of the same size.
//   build/default/tests/bench/minaseru_memory_bench
//
// The heap is counted by this program's own operator new and delete, which
// add and take away each block's usable size (malloc_usable_size) and keep
// the highest total since the benchmark reset it. Every allocation of the
// code under measurement goes through them; this is a program of its own so
// that the counting never touches the other benchmarks' figures.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "common/TextLines.h"

namespace {

std::atomic<std::size_t> gLiveBytes{0};
std::atomic<std::size_t> gPeakBytes{0};

void Counted(void* block) {
  const std::size_t size = malloc_usable_size(block);
  const std::size_t live = gLiveBytes.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = gPeakBytes.load(std::memory_order_relaxed);
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

}  // namespace

// The other forms of new and delete of the standard library come through these.
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  Counted(block);
  return block;
}

// Not inlined into its callers, where the compiler would take the free()
// for the wrong release of a block that new gave out.
[[gnu::noinline]] void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  gLiveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

constexpr std::size_t kPageBytes = std::size_t{32} << 20;

// Mark-up lines of about the carriers' length (70 bytes), CR LF ended.
std::string MarkupPage() {
  const std::string line = "<tr><th class=\"label\">hours</th><td>8:00-21:00 weekdays</td></tr>\r\n";
  std::string page;
  page.reserve(kPageBytes + line.size());
  while (page.size() < kPageBytes) page += line;
  page.resize(kPageBytes);
  return page;
}

// Loads a page of the given bytes from a scratch file the way a download is
// read, and reports the heap's peak over what was in use before.
void LoadPage(benchmark::State& state, const std::string& bytes) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("minaseru-bench-page-" + std::to_string(::getpid()) + ".dat");
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::size_t peak = 0;
  std::size_t lineCount = 0;
  for (auto _ : state) {
    const std::size_t before = gLiveBytes.load();
    gPeakBytes = before;
    {
      TTextLines lines;
      if (!LoadLines(file, lines)) state.SkipWithError("the page could not be read");
      lineCount = lines.size();
      benchmark::DoNotOptimize(lines);
    }
    peak = gPeakBytes.load() - before;
  }
  std::filesystem::remove(file);
  state.counters["PeakMiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["PeakPerPageByte"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
  state.counters["Lines"] = static_cast<double>(lineCount);
}

void BM_PageMemoryOneLine(benchmark::State& state) { LoadPage(state, std::string(kPageBytes, 'x')); }

void BM_PageMemoryLineBreaksOnly(benchmark::State& state) { LoadPage(state, std::string(kPageBytes, '\n')); }

void BM_PageMemoryMarkupLines(benchmark::State& state) { LoadPage(state, MarkupPage()); }

}  // namespace

BENCHMARK(BM_PageMemoryOneLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageMemoryLineBreaksOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageMemoryMarkupLines)->Unit(benchmark::kMillisecond)->Iterations(3);
