// Jobs over a link with a 40 ms round trip (the demo site behind a delaying
// relay), with the real 500 ms pause: what each download costs beyond the
// pause, with one session per job against a fresh connection per download
// (how every download was made before sessions).
//   build/default/tests/bench/minaseru_bench --benchmark_filter=DistantLink
// About 30 s per row: each job makes 50 to 70 downloads.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

#include "common/CodePage.h"
#include "common/HttpFetch.h"
#include "common/ScratchFile.h"
#include "common/SiteSettings.h"
#include "testsite/DelayProxy.h"
#include "testsite/DemoSite.h"
#include "testsite/TestSite.h"
#include "worker/job/FetchJob.h"
#include "worker/kinds/ListingKinds.h"

namespace {

constexpr auto kRoundTrip = std::chrono::milliseconds(40);
constexpr int kPauseMs = 500;

// The demo site, each of its two servers behind a relay.
struct TDistantDemo {
  std::filesystem::path folder;
  TTestCertificate certificate;
  std::unique_ptr<TTestSite> http;
  std::unique_ptr<TTestSite> https;
  std::unique_ptr<TDelayProxy> httpLink;
  std::unique_ptr<TDelayProxy> httpsLink;

  TDistantDemo() {
    folder = std::filesystem::temp_directory_path() / ("minaseru-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "db");
    certificate = MakeTestCertificate(folder.string());
    http = std::make_unique<TTestSite>();
    https = std::make_unique<TTestSite>(certificate.CertFile, certificate.KeyFile);
    AddDemoSite(*http, *https);
    http->Start();
    https->Start();
    httpLink = std::make_unique<TDelayProxy>(http->Port(), kRoundTrip);
    httpsLink = std::make_unique<TDelayProxy>(https->Port(), kRoundTrip);
  }
  ~TDistantDemo() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

TDistantDemo& Demo() {
  static auto* demo = new TDistantDemo;
  return *demo;
}

// Counts nothing: the benchmark times the whole job.
class TQuietEvents : public TJobEvents {
 public:
  TJobResult Result = TJobResult::None;
  void Progress(const TJobProgress&) override {}
  void Notice(const std::string&) override {}
  void Finished(const TJobOutcome& outcome) override { Result = outcome.Result; }
};

// Every download on a session of its own: a new connection (and TLS
// handshake) each time, as before.
class TSessionPerDownloadPages : public TPageSource {
 public:
  TSessionPerDownloadPages(const TSiteSettings& site, std::filesystem::path folder)
      : site_(site), scratch_(std::move(folder)) {}

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
    THttpSession session(site_);
    const auto& file = scratch_.Path();
    return LoadPage([&] { return HttpGetToFile(session, url, file); }, file, site_.PauseMs, nullptr, lines);
  }
  TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override {
    THttpSession session(site_);
    const auto& file = scratch_.Path();
    return LoadPage([&] { return HttpsPostToFile(session, post, file); }, file, site_.PauseMs, nullptr, lines);
  }

 private:
  TSiteSettings site_;
  TScratchFile scratch_;
};

TStringList Entries(ListingKind kind) {
  TStringList wards = {Utf8ToCp932("東京都,千代田区,13101,35.69388889,139.7536111"),
                       Utf8ToCp932("東京都,中央区,13102,35.67055556,139.7719444"),
                       Utf8ToCp932("東京都,港区,13103,35.65805556,139.7516667")};
  TStringList entries;
  if (kind == ListingKind::YamatoAreaStores) {
    const char* const cities[] = {"", "千代田区", "中央区", "港区"};
    while (entries.size() < 30) {
      for (const TDemoLocality& locality : DemoLocalities()) {
        entries.push_back(Utf8ToCp932(std::string("東京都,") + cities[locality.CityId] + "," + locality.LocalName +
                                      "," + locality.LocalValue));
      }
    }
    return entries;
  }
  // Parcel centers: details are fetched once per job, later rounds cost two
  // downloads per ward. Branches: a search and its branch pages per ward.
  const int rounds = kind == ListingKind::YamatoCenters ? 8 : 3;
  for (int i = 0; i < rounds; ++i) entries.insert(entries.end(), wards.begin(), wards.end());
  return entries;
}

// Arguments: the kind, and 1 for one session per job (0: one per download).
void BM_DistantLinkJob(benchmark::State& state) {
  TDistantDemo& demo = Demo();
  const auto kind = static_cast<ListingKind>(state.range(0));
  const bool sessionPerJob = state.range(1) == 1;
  TSiteSettings site;
  site.YamatoSearchHost = site.YamatoListHost = site.YamatoAddressHost =
      "127.0.0.1:" + std::to_string(demo.httpLink->Port());
  site.SagawaHost = "127.0.0.1:" + std::to_string(demo.httpsLink->Port());
  site.CaFile = demo.certificate.CertFile;
  site.PauseMs = kPauseMs;

  double downloads = 0;
  double seconds = 0;
  for (auto _ : state) {
    demo.http->ClearRequests();
    demo.https->ClearRequests();
    TJobRequest request;
    request.Kind = kind;
    request.Items = WorkItemsFromEntries(Entries(kind), Listing(kind).Shape);
    request.OutputPath = demo.folder / "bench.csv";
    request.Site = site;
    request.PauseMs = kPauseMs;
    request.ScratchFolder = demo.folder / "db";
    TQuietEvents events;
    std::atomic<bool> stop{false};
    TSessionPerDownloadPages sessionPerDownload(site, request.ScratchFolder);
    const auto start = std::chrono::steady_clock::now();
    RunJob(request, events, stop, sessionPerJob ? nullptr : &sessionPerDownload);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    downloads += static_cast<double>(demo.http->Requests().size() + demo.https->Requests().size());
    if (events.Result != TJobResult::Rows) state.SkipWithError("the job wrote no row");
  }
  const double overheadMs = (seconds * 1000.0 - downloads * kPauseMs) / downloads;
  state.counters["downloads"] = downloads / static_cast<double>(state.iterations());
  state.counters["overhead_ms"] = overheadMs;
  state.counters["round_trips"] = overheadMs / static_cast<double>(kRoundTrip.count());
  state.counters["x_floor"] = (kPauseMs + overheadMs) / kPauseMs;
}

}  // namespace

BENCHMARK(BM_DistantLinkJob)
    ->ArgNames({"kind", "session_per_job"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
