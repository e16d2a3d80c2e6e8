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
#include "worker/uniThread.h"

namespace {

// A host that does nothing: the benchmark measures the worker alone.
class TQuietHost : public TJobHost {
 public:
  void Synchronize(const std::function<void()>& call) override { call(); }
  OutputKind CheckedOutputKind() override { return OutputKind::YamatoCenters; }
  void BuildWorkList(TStringList&) override {}
  void ResetProgressBar(int) override {}
  int StepProgressBar() override { return 0; }
  int ProgressBarMaximum() const override { return 0; }
  void SetTaskbarProgressValue(std::int64_t, std::int64_t) override {}
  void SetStatusCaptions(const std::string&, const std::string&) override {}
  void btnCancelClick() override {}
};

// A worker whose pages come from memory.
class TMemoryPagesThread : public TMyThread {
 public:
  explicit TMemoryPagesThread(TJobHost& host) : TMyThread(host) {}
  std::map<std::string, TStringList> Pages;  // by path and query

  using TMyThread::FetchYamatoCenterDetail;
  using TMyThread::FetchYamatoCenters;

 protected:
  bool GetPage(const std::string& url, TStringList& lines) override {
    const std::size_t path = url.find('/', url.find("//") + 2);
    lines = Pages[url.substr(path)];
    return true;
  }
};

TStringList EucJpLines(const std::string& utf8) { return SplitLines(Utf8ToCharset(utf8, "EUC-JP-MS")); }

std::string ReadText(const std::string& name) {
  std::ifstream in(std::string(MINASERU_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct TBench {
  TQuietHost host;
  TMemoryPagesThread worker{host};
  TBench() {
    JobState.OutFile.Open("/dev/null");
    JobState.AreaLabel = Utf8ToCp932("東京都千代田区");
  }
  ~TBench() { JobState.OutFile.Close(); }
};

void BM_ScraperYamatoCenterDetailPage(benchmark::State& state) {
  TBench bench;
  bench.worker.Pages["/p/yamato01/dtl/01A001/"] = EucJpLines(ReadText("yamato-centers/dtl-01A001.html"));
  for (auto _ : state) bench.worker.FetchYamatoCenterDetail("01A001");
}

void BM_ScraperYamatoCenterListPage50(benchmark::State& state) {
  TBench bench;
  std::string list = "<table>\n<td class=\"kyotenListPage\">\n1〜10/50件中\n</td>\n</table>\n";
  for (int i = 0; i < 50; ++i) {
    const std::string id = "01X" + std::to_string(100 + i);
    list += "<div class=\"kyotenList\">\n<a href=\"/p/yamato01/dtl/" + id + "/\">センター" + std::to_string(i) +
            "</a>\n<div class=\"kyotenListData\">\n東京都千代田区丸の内１－" + std::to_string(i) +
            "\n</div>\n</div>\n";
    JobState.SeenIds.push_back(id);  // seen already: the walk fetches no detail page
  }
  bench.worker.Pages["/p/yamato01/search.htm?&type=AddrL&adcd=13101"] =
      EucJpLines("<a href=\"/p/yamato01/nmap.htm?lat=35.6&lon=139.7&adcd=13101\">地図</a>\n");
  bench.worker.Pages["/p/yamato01/nlist.htm?radius=50000&lat=35.6&lon=139.7&adcd=13101&jkn=COL_01%3A1"] =
      EucJpLines(list);
  for (auto _ : state) bench.worker.FetchYamatoCenters("&type=AddrL&adcd=13101");
  JobState.SeenIds.clear();
}

}  // namespace

BENCHMARK(BM_ScraperYamatoCenterDetailPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScraperYamatoCenterListPage50)->Unit(benchmark::kMicrosecond);
