// The scrapers' own work on pages held in memory (no network, no pause):
// the time per page, to compare with the pause that follows each download.
//   build/default/tests/bench/minaseru_bench --benchmark_filter=Scraper

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>

#include "common/CodePage.h"
#include "common/TextLines.h"
#include "testsite/TestSite.h"
#include "worker/output/CsvRowSink.h"
#include "worker/readers/ReaderContext.h"
#include "worker/readers/YamatoCenters.h"

namespace {

// Events that go nowhere: the benchmark measures the reader alone.
class TQuietEvents : public TJobEvents {
 public:
  void Progress(const TJobProgress&) override {}
  void Notice(const std::string&) override {}
  void Finished(const TJobOutcome&) override {}
};

// Pages from memory, by path and query.
class TMemoryPages : public TPageSource {
 public:
  std::map<std::string, std::string> Pages;  // bytes by path and query

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
    const std::size_t path = url.find('/', url.find("//") + 2);
    lines = TTextLines(Pages[url.substr(path)]);
    return TPageLoad::Loaded;
  }
  TPageLoad PostPage(const THttpPost&, TTextLines& lines) override {
    lines.clear();
    return TPageLoad::Loaded;
  }
};

std::string EucJp(const std::string& utf8) { return Utf8ToCharset(utf8, "EUC-JP-MS"); }

std::string ReadText(const std::string& name) {
  std::ifstream in(std::string(MINASERU_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct TBench {
  TQuietEvents events;
  TMemoryPages pages;
  TCsvRowSink rows{ListingKind::YamatoCenters, false};
  TSiteSettings site;
  std::atomic<bool> stop{false};
  TReaderContext context{site, pages, rows, events, stop};
  TBench() {
    rows.Create("/dev/null");
    context.AreaLabel = Utf8ToCp932("東京都千代田区");
  }
};

void BM_ScraperYamatoCenterDetailPage(benchmark::State& state) {
  TBench bench;
  bench.pages.Pages["/p/yamato01/dtl/01A001/"] = EucJp(ReadText("yamato-centers/dtl-01A001.html"));
  for (auto _ : state) FetchYamatoCenterDetail(bench.context, "01A001");
}

void BM_ScraperYamatoCenterListPage50(benchmark::State& state) {
  TBench bench;
  std::string list = "<table>\n<td class=\"kyotenListPage\">\n1〜10/50件中\n</td>\n</table>\n";
  for (int i = 0; i < 50; ++i) {
    const std::string id = "01X" + std::to_string(100 + i);
    list += "<div class=\"kyotenList\">\n<a href=\"/p/yamato01/dtl/" + id + "/\">センター" + std::to_string(i) +
            "</a>\n<div class=\"kyotenListData\">\n東京都千代田区丸の内１－" + std::to_string(i) + "\n</div>\n</div>\n";
    bench.context.SeenIds.Insert(id);  // seen already: the walk fetches no detail page
  }
  bench.pages.Pages["/p/yamato01/search.htm?&type=AddrL&adcd=13101"] =
      EucJp("<a href=\"/p/yamato01/nmap.htm?lat=35.6&lon=139.7&adcd=13101\">地図</a>\n");
  bench.pages.Pages["/p/yamato01/nlist.htm?radius=50000&lat=35.6&lon=139.7&adcd=13101&jkn=COL_01%3A1"] = EucJp(list);
  for (auto _ : state) FetchYamatoCenters(bench.context, "&type=AddrL&adcd=13101");
}

// A list page of 40,000 distinct center links, none of them written yet
// (their detail pages are empty): the seen-ID lookups must stay constant time.
void BM_ScraperYamatoCenterListPage40k(benchmark::State& state) {
  std::string list = "<table>\n<td class=\"kyotenListPage\">\n1〜10/5件中\n</td>\n</table>\n";
  for (int i = 0; i < 40000; ++i) {
    list += "<a href=\"/p/yamato01/dtl/01X" + std::to_string(100000 + i) +
            "/\">センター</a>\n<div class=\"kyotenListData\">\n\n</div>\n";
  }
  const std::string listPage = EucJp(list);
  const std::string search = EucJp("<a href=\"/p/yamato01/nmap.htm?lat=35.6&lon=139.7&adcd=13101\">地図</a>\n");
  for (auto _ : state) {
    state.PauseTiming();
    TBench bench;
    bench.pages.Pages["/p/yamato01/search.htm?&type=AddrL&adcd=13101"] = search;
    bench.pages.Pages["/p/yamato01/nlist.htm?radius=50000&lat=35.6&lon=139.7&adcd=13101&jkn=COL_01%3A1"] = listPage;
    state.ResumeTiming();
    FetchYamatoCenters(bench.context, "&type=AddrL&adcd=13101");
    benchmark::DoNotOptimize(bench.context.SeenIds.Size());
  }
}

}  // namespace

BENCHMARK(BM_ScraperYamatoCenterListPage40k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScraperYamatoCenterDetailPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScraperYamatoCenterListPage50)->Unit(benchmark::kMicrosecond);
