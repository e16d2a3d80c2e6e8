#include "worker/job/FetchJob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "common/AppDir.h"
#include "common/SiteSettings.h"
#include "pages/NetworkPageSource.h"
#include "tests/support/MemoryPages.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJob.h"
#include "tests/support/TestSites.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/CsvRowSink.h"
#include "worker/readers/ReaderContext.h"

namespace {

// Hosts that only the memory pages know.
TSiteSettings MemorySite() {
  TSiteSettings site;
  site.YamatoSearchHost = "search";
  site.YamatoListHost = "list";
  site.YamatoAddressHost = "address";
  site.SagawaHost = "branch";
  site.PauseMs = 0;
  return site;
}

class RunJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(dir_.Path());
    job_.OutputPath = dir_.Path() / "out.csv";
    job_.Site = MemorySite();
  }

  std::string Output() const { return ReadFileBytes(job_.OutputPath); }

  TTempDir dir_;
  TTestJob job_;
  TMemoryPages pages_;
};

TEST_F(RunJobTest, EmptyWorkListWritesTheHeaderOfEachKindOnly) {
  const std::pair<ListingKind, const char*> kinds[] = {
      {ListingKind::YamatoCenters, "header-yamato-centers.csv"},
      {ListingKind::YamatoAreaStores, "header-yamato-area-stores.csv"},
      {ListingKind::SagawaBranches, "header-sagawa-branches.csv"},
  };
  for (const auto& [kind, golden] : kinds) {
    SCOPED_TRACE(golden);
    TTestJob job;
    job.Kind = kind;
    job.OutputPath = dir_.Path() / golden;
    RunJob(job, &pages_);
    EXPECT_EQ(ReadFileBytes(job.OutputPath), ReadFileBytes(TestDataPath(golden)));
    EXPECT_EQ(job.ProgressMaximum, 0);
    EXPECT_EQ(job.Steps, 0);
    EXPECT_EQ(job.JobResult, TJobResult::None);
  }
  EXPECT_TRUE(pages_.Requests().empty());
}

// The log's first lines name each area once in the area list's order
// (not sorted) and each host once, even when two settings share one.
TEST_F(RunJobTest, TheLogNamesTheAreasInTheirOrderAndEachHostOnce) {
  TSiteSettings site = MemorySite();
  site.YamatoListHost = site.YamatoSearchHost;
  job_.Site = site;
  job_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75"), Sjis("東京都,中央区,13102,35.67,139.77"),
                  Sjis("北海道,札幌市中央区,01101,43.05,141.35")};
  RunJob(job_, &pages_);
  const std::string log = ReadFileBytes(dir_.Path() / "out.csv.log");
  EXPECT_NE(log.find(" 地域: 東京都千代田区、東京都中央区、北海道札幌市中央区\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" 接続先: search（"), std::string::npos) << log;
}

// A locality's name is text from the carrier's pages: in the log its
// control characters are written out, and its line stays one line.
TEST_F(RunJobTest, TheLogWritesOutTheControlCharactersOfAPagesText) {
  job_.Site = MemorySite();
  job_.Kind = ListingKind::YamatoAreaStores;
  job_.Entries = {Sjis("東京都,千代田区,丸の内") + "\x1b]0;owned\x07\x1b[2J\r\n2026-01-01 00:00:00 forged,&X=1"};
  RunJob(job_, &pages_);
  const std::string log = ReadFileBytes(dir_.Path() / "out.csv.log");
  EXPECT_NE(log.find(" [1/1] 東京都千代田区 丸の内\\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0a2026-01-01 00:00:00 forged: "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find_first_of("\x1b\x07\r"), std::string::npos) << log;
}

TEST_F(RunJobTest, HandsEachCompleteItemToItsReaderAndSkipsTheRest) {
  struct Case {
    const char* name;
    ListingKind kind;
    TStringList entries;
    std::vector<std::string> requests;
  };
  const Case cases[] = {
      {"centers",
       ListingKind::YamatoCenters,
       {Sjis("東京都,千代田区,13101,35.69,139.75"), Sjis("東京都,千代田区,,35.69,139.75"),
        Sjis("東京都,中央区,13102,35.6,139.7,x"), Sjis("東京都,港区,13103,35.6,139.7")},
       {"GET http://search/p/yamato01/search.htm?&type=AddrL&adcd=13101",
        "GET http://search/p/yamato01/search.htm?&type=AddrL&adcd=13103"}},
      {"area stores",
       ListingKind::YamatoAreaStores,
       {Sjis("東京都,千代田区,丸の内,&X=1"), Sjis("東京都,千代田区,,&X=1"),
        Sjis("東京都,千代田区,大手町,ACTID=J&KEN=13")},
       {"GET http://address/sneko2/AddressListSearch?"
        "ACTID=JSP_SNAL0020&KEN=%93%8C%8B%9E%93s&SIK_NM=%90%E7%91%E3%93c%8B%E6&X=1",
        "GET http://address/sneko2/AddressListSearch?ACTID=J&KEN=13"}},
      {"branches: an empty city code is skipped although unused",
       ListingKind::SagawaBranches,
       {Sjis("東京都,千代田区,13101,35.6,139.7"), Sjis("東京都,中央区,,35.6,139.7")},
       {"POST &lat=35.6&lon=139.7&store_type=1%2C2%2C3&tod=%E6%9D%B1%E4%BA%AC%E9%83%BD"
        "&shk=%E5%8D%83%E4%BB%A3%E7%94%B0%E5%8C%BA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestJob job;
    job.Kind = c.kind;
    job.Entries = c.entries;
    job.Site = MemorySite();
    job.OutputPath = dir_.Path() / "out.csv";
    TMemoryPages pages;
    RunJob(job, &pages);
    EXPECT_EQ(pages.Requests(), c.requests);
    EXPECT_EQ(job.ProgressMaximum, static_cast<int>(c.entries.size()));
    std::vector<int> positions;
    for (std::size_t i = 1; i <= c.requests.size(); ++i) positions.push_back(static_cast<int>(i));
    EXPECT_EQ(job.StepPositions, positions);
  }
}

TEST_F(RunJobTest, AreaStoresShowEachItemBeforeItsPages) {
  job_.Kind = ListingKind::YamatoAreaStores;
  job_.Entries = {Sjis("北海道,札幌市中央区,大通西,&A=1"), Sjis("東京都,千代田区,丸の内一丁目目目,&A=2"),
                  Sjis("沖縄県,那覇市,泉崎,&A=3")};
  pages_.AfterPage = [this](const std::string& request) { job_.AddLog(request); };
  RunJob(job_, &pages_);
  const std::vector<std::string> log = job_.Log();
  ASSERT_EQ(log.size(), 6u);
  // Nine characters are shown whole; twelve are cut to eleven and "...".
  EXPECT_EQ(log[0], "caption " + Sjis("北海道札幌市中央区 | 1/3件 取得中"));
  EXPECT_EQ(log[1].rfind("GET http://address/", 0), 0u);
  EXPECT_EQ(log[2], "caption " + Sjis("東京都千代田区 | 2/3件 取得中"));
  EXPECT_EQ(log[4], "caption " + Sjis("沖縄県那覇市 | 3/3件 取得中"));
}

TEST(ShownAreaLabel, CutsLongLabelsAtACharacterBoundary) {
  EXPECT_EQ(ShownAreaLabel(Sjis("北海道札幌市中央区")), Sjis("北海道札幌市中央区"));
  EXPECT_EQ(ShownAreaLabel(Sjis("一二三四五六七八九十壱")), Sjis("一二三四五六七八九十壱"));
  EXPECT_EQ(ShownAreaLabel(Sjis("一二三四五六七八九十壱弐")), Sjis("一二三四五六七八九十壱..."));
  // 21 single bytes then a double-byte character: byte 22 would be its first half.
  EXPECT_EQ(ShownAreaLabel(std::string(21, 'a') + Sjis("東京")), std::string(21, 'a') + "...");
}

TEST_F(RunJobTest, AStopInTheMiddleKeepsTheRowsWritten) {
  // Each area-store page without a form is a result page: one row per item.
  job_.Kind = ListingKind::YamatoAreaStores;
  for (int i = 1; i <= 4; ++i)
    job_.Entries.push_back(Sjis("東京都,区,町") + std::to_string(i) + ",ACTID=" + std::to_string(i));
  pages_.AfterPage = [this](const std::string&) {
    if (pages_.Requests().size() == 2) job_.Stop = true;
  };
  RunJob(job_, &pages_);
  EXPECT_EQ(pages_.Requests().size(), 2u);
  // A stop between the download and the reading of a page ends the item
  // without its row.
  EXPECT_EQ(Output(), ReadFileBytes(TestDataPath("header-yamato-area-stores.csv")) + "\"\",\"" + Sjis("町1") +
                          "\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
                          "\"http://address/sneko2/AddressListSearch?ACTID=1\"\r\n");
  EXPECT_EQ(job_.JobResult, TJobResult::Rows);
  EXPECT_EQ(job_.FinalCalls, 1);
}

TEST_F(RunJobTest, OutputInAMissingFolderEndsTheJobWithItsOwnResult) {
  job_.OutputPath = dir_.Path() / "missing" / "out.csv";
  job_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75")};
  RunJob(job_, &pages_);
  EXPECT_EQ(job_.JobResult, TJobResult::OutputFailed);
  EXPECT_FALSE(job_.JobError.empty());
  EXPECT_TRUE(pages_.Requests().empty());
  EXPECT_EQ(job_.FinalCalls, 1);
}

// Pages that break with an unexpected error.
class TThrowingPages : public TPageSource {
 public:
  TPageLoad GetPage(const std::string&, TTextLines&) override { throw std::runtime_error("out of memory"); }
  TPageLoad PostPage(const THttpPost&, TTextLines&) override { throw std::runtime_error("out of memory"); }
};

TEST_F(RunJobTest, AnUnexpectedErrorEndsTheJobWithItsOwnResult) {
  job_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75")};
  TThrowingPages pages;
  RunJob(job_, &pages);
  EXPECT_EQ(job_.JobResult, TJobResult::Failed);
  EXPECT_EQ(job_.JobError, "out of memory");
  EXPECT_EQ(Output(), ReadFileBytes(TestDataPath("header-yamato-centers.csv")));
  EXPECT_EQ(job_.FinalCalls, 1);
}

// Pages that wait, as a stalled download does, until their job is asked to stop.
class TWaitingPages : public TPageSource {
 public:
  const TFetchJob* Job = nullptr;
  std::atomic<bool> Waiting{false};

  TPageLoad GetPage(const std::string&, TTextLines&) override {
    Waiting = true;
    while (!Job->StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return TPageLoad::Cancelled;
  }
  TPageLoad PostPage(const THttpPost&, TTextLines&) override { return TPageLoad::Cancelled; }
};

TEST_F(RunJobTest, AJobStopsAndEndsWhenItsOwnerLetsItGo) {
  job_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75")};
  auto waiting = std::make_unique<TWaitingPages>();
  TWaitingPages& pages = *waiting;
  {
    TFetchJob owned(job_.Request(), job_, std::move(waiting));
    pages.Job = &owned;
    owned.Start();
    while (!pages.Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }  // its owner lets it go: the job is asked to stop and its thread ends
  EXPECT_EQ(job_.FinalCalls, 1);
  EXPECT_EQ(job_.JobResult, TJobResult::None);
}

// The download rules the readers meet through their context: the pause, one
// retry, and what ends a job.
class ReaderContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(dir_.Path());
    site_.PauseMs = 0;
    HttpSite().ClearRequests();
    ASSERT_TRUE(rows_.Create(dir_.Path() / "out.csv"));
  }

  static std::string Url(const std::string& path) { return "http://" + HttpSite().HostPort() + path; }

  std::size_t RequestsFor(const std::string& path) const {
    std::size_t n = 0;
    for (const TRecordedRequest& r : HttpSite().Requests()) n += r.Target == path ? 1 : 0;
    return n;
  }

  // The files left in db/.
  std::vector<std::string> DbFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path() / "db")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TTempDir dir_;
  TSiteSettings site_;
  TCsvRowSink rows_{ListingKind::YamatoCenters, false};
  TTestJob events_;
  std::atomic<bool> stop_{false};
};

TEST_F(ReaderContextTest, ASiteThatFailsTwiceEndsTheJobAndKeepsTheRows) {
  {
    TNetworkPageSource pages(site_, 0, dir_.Path() / "db", &stop_);
    TReaderContext context(site_, pages, rows_, events_, stop_);
    TTextLines lines(std::string("unchanged"));
    EXPECT_TRUE(context.GetPage(Url("/bytes/3"), lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "abc");
    context.WriteRow({"first"});
    EXPECT_FALSE(context.GetPage(Url("/drop"), lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(RequestsFor("/drop"), 2u);  // one retry, no more
    EXPECT_EQ(context.Outcome().Result, TJobResult::SiteUnreachable);
    EXPECT_TRUE(context.Stopped());
    EXPECT_FALSE(DbFiles().empty());
  }
  EXPECT_TRUE(DbFiles().empty());  // the scratch file goes with the job's pages
  rows_.Close();
  EXPECT_EQ(ReadFileBytes(dir_.Path() / "out.csv"), CsvHeaderLine(ListingKind::YamatoCenters) + "\r\n\"first\"\r\n");
}

TEST_F(ReaderContextTest, AScratchFileThatCannotBeWrittenIsNotASiteFailure) {
  std::filesystem::remove_all(dir_.Path() / "db");  // no folder for the file
  TNetworkPageSource pages(site_, 0, dir_.Path() / "db", &stop_);
  TReaderContext context(site_, pages, rows_, events_, stop_);
  TTextLines lines;
  EXPECT_FALSE(context.GetPage(Url("/bytes/3"), lines));
  EXPECT_EQ(context.Outcome().Result, TJobResult::Failed);
  EXPECT_NE(context.Outcome().Error.find((dir_.Path() / "db" / "tmp-").string()), std::string::npos)
      << context.Outcome().Error;
  EXPECT_EQ(RequestsFor("/bytes/3"), 0u);
}

TEST_F(ReaderContextTest, OneFailureIsRetriedAndTheJobGoesOn) {
  TNetworkPageSource pages(site_, 0, dir_.Path() / "db", &stop_);
  TReaderContext context(site_, pages, rows_, events_, stop_);
  for (const char* key : {"/flaky/ctx0", "/flaky/ctx1"}) {
    TTextLines lines;
    EXPECT_TRUE(context.GetPage(Url(key), lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "second try");
    EXPECT_EQ(RequestsFor(key), 2u);
  }
  EXPECT_EQ(context.Outcome().Result, TJobResult::None);
  EXPECT_FALSE(context.Stopped());
}

// A body that comes two bytes a second never stalls; the limit on the whole
// download cuts it, the retry is cut alike, and the site counts as gone.
TEST_F(ReaderContextTest, ADownloadPastItsTimeLimitIsRetriedOnceAndEndsTheJobAsUnreachable) {
  site_.DownloadTimeoutMs = 1000;
  TNetworkPageSource pages(site_, 0, dir_.Path() / "db", &stop_);
  TReaderContext context(site_, pages, rows_, events_, stop_);
  std::vector<std::string> logged;
  context.LogLine = [&logged](const std::string& line) { logged.push_back(line); };
  TTextLines lines;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(context.GetPage(Url("/drip"), lines));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(RequestsFor("/drip"), 2u);
  EXPECT_EQ(context.Outcome().Result, TJobResult::SiteUnreachable);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("ページを取得できませんでした（2回とも接続・受信に失敗）: ", 0), 0u) << logged[0];
  // Each try ends at its limit, not when the site stops sending (65 s).
  EXPECT_GE(took, std::chrono::milliseconds(2 * site_.DownloadTimeoutMs));
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST_F(ReaderContextTest, AStopAbandonsAStalledDownloadWithoutMarkingTheSiteUnreachable) {
  TNetworkPageSource pages(site_, 0, dir_.Path() / "db", &stop_);
  TReaderContext context(site_, pages, rows_, events_, stop_);
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop_ = true;
  });
  TTextLines lines;
  EXPECT_FALSE(context.GetPage(Url("/stall"), lines));
  stopper.join();
  EXPECT_EQ(context.Outcome().Result, TJobResult::None);
  EXPECT_EQ(RequestsFor("/stall"), 1u);
}

#if !defined(_WIN32)
// The test reaches the site under another name through curl's resolve list;
// WinINet has none.
TEST_F(ReaderContextTest, ARealSiteIsNeverAskedFasterThanTheFloorAllows) {
  // The test site under a name that is not this machine's: PauseMs=0 does
  // not apply to it.
  site_.YamatoSearchHost = "search.example.jp:" + std::to_string(HttpSite().Port());
  site_.YamatoListHost = HttpSite().HostPort();
  site_.Resolve = {site_.YamatoSearchHost + ":127.0.0.1"};
  TNetworkPageSource pages(site_, RequestPauseMs(ListingKind::YamatoCenters, site_), dir_.Path() / "db", &stop_);
  TReaderContext context(site_, pages, rows_, events_, stop_);
  TTextLines lines;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(context.GetPage("http://" + site_.YamatoSearchHost + "/bytes/3", lines));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(RequestsFor("/bytes/3"), 1u);
  EXPECT_GE(took, std::chrono::milliseconds(kMinPauseMs));
}
#endif

}  // namespace

namespace {

// Pages answered with an HTTP error are read as the pages they are (an
// area-store row with the locality and its URL), each named in the log,
// and the job ends with one notice counting them.
TEST_F(RunJobTest, ErrorPagesAreCountedInOneNotice) {
  TSiteSettings site;
  site.YamatoAddressHost = HttpSite().HostPort();
  site.PauseMs = 0;
  HttpSite().ClearPages();
  job_.Site = site;
  job_.Kind = ListingKind::YamatoAreaStores;
  job_.Entries = {Sjis("東京都,千代田区,一番町,&SIK_KN=a&MACHI=1"), Sjis("東京都,千代田区,二番町,&SIK_KN=b&MACHI=2"),
                  Sjis("東京都,千代田区,三番町,&SIK_KN=c&MACHI=3")};
  RunJob(job_);
  EXPECT_EQ(job_.Notices,
            std::vector<std::string>{"3 件のページがエラー（HTTP 4xx/5xx）を返しました。ログに一覧があります。"});
  EXPECT_EQ(job_.JobResult, TJobResult::Rows);
  const std::string log = ReadFileBytes(dir_.Path() / "out.csv.log");
  std::size_t named = 0;
  for (std::size_t at = log.find("HTTP 404 のページ: http://"); at != std::string::npos;
       at = log.find("HTTP 404 のページ: http://", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, 3u) << log;
}

}  // namespace
