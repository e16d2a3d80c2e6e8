#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>

#include "common/AppDir.h"
#include "common/SiteSettings.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJobHost.h"
#include "tests/support/TestSites.h"
#include "worker/uniThread.h"

namespace {

// A worker whose scrapers only record what reaches them; `OnFetch` lets a
// test act from inside a scraper (write a row, cancel, touch the scratch file).
class TRecordingThread : public TMyThread {
 public:
  TRecordingThread(TTestJobHost& host, std::function<void(TRecordingThread&)> onFetch = {})
      : TMyThread(host), onFetch_(std::move(onFetch)), host_(host) {}
  ~TRecordingThread() override {
    if (Destroyed) Destroyed->set_value();
  }

  // Set when a self-freeing worker has deleted itself.
  std::promise<void>* Destroyed = nullptr;

  using TMyThread::GetPage;
  using TMyThread::ScratchFilePath;
  using TMyThread::WriteRow;

 protected:
  void FetchYamatoCenters(const std::string& request) override { Record("centers " + request); }
  void FetchYamatoAreaStore(const std::string& query, const std::string& localName) override {
    Record("stores " + query + " " + localName);
  }
  void FetchSagawaBranches(const std::string& body) override { Record("branches " + body); }

 private:
  void Record(const std::string& entry) {
    host_.AddLog(entry);
    if (onFetch_) onFetch_(*this);
  }
  std::function<void(TRecordingThread&)> onFetch_;
  TTestJobHost& host_;
};

class RunJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(dir_.Path());
    host_.OutputPath = dir_.Path() / "out.csv";
  }

  void Run(std::function<void(TRecordingThread&)> onFetch = {}) {
    TRecordingThread worker(host_, std::move(onFetch));
    worker.Start();
    host_.RunUntilFinished();
    worker.WaitFor();
  }

  std::string Output() const { return ReadFileBytes(host_.OutputPath); }
  // The files left in db/.
  std::vector<std::string> DbFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path() / "db")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::vector<std::string> Fetches() const {
    std::vector<std::string> fetches;
    for (const std::string& entry : host_.Log()) {
      if (entry.rfind("caption ", 0) != 0) fetches.push_back(entry);
    }
    return fetches;
  }

  TTempDir dir_;
  TTestJobHost host_;
};

TEST_F(RunJobTest, EmptyWorkListWritesTheHeaderOfEachKindOnly) {
  const std::pair<OutputKind, const char*> kinds[] = {
      {OutputKind::YamatoCenters, "header-yamato-centers.csv"},
      {OutputKind::YamatoAreaStores, "header-yamato-area-stores.csv"},
      {OutputKind::SagawaBranches, "header-sagawa-branches.csv"},
  };
  for (const auto& [kind, golden] : kinds) {
    SCOPED_TRACE(golden);
    TTestJobHost host;
    host.Kind = kind;
    host.OutputPath = dir_.Path() / golden;
    TRecordingThread worker(host);
    worker.Start();
    host.RunUntilFinished();
    worker.WaitFor();
    EXPECT_EQ(ReadFileBytes(host.OutputPath), ReadFileBytes(TestDataPath(golden)));
    EXPECT_EQ(host.ProgressMaximum, 0);
    EXPECT_EQ(host.Steps, 0);
    EXPECT_EQ(host.JobResult, kJobResultNone);
    EXPECT_EQ(host.FinalCalls, 1);
    EXPECT_FALSE(host.RunningAtFinalCall);
  }
}

TEST_F(RunJobTest, HandsEachValidItemToItsScraperAndSkipsTheRest) {
  struct Case {
    const char* name;
    OutputKind kind;
    TStringList entries;
    std::vector<std::string> fetches;
  };
  const Case cases[] = {
      {"centers",
       OutputKind::YamatoCenters,
       {Sjis("東京都,千代田区,13101,35.69,139.75"), Sjis("東京都,千代田区,,35.69,139.75"),
        Sjis("東京都,中央区,13102,35.6,139.7,x"), Sjis("東京都,港区,13103,35.6,139.7")},
       {"centers &type=AddrL&adcd=13101", "centers &type=AddrL&adcd=13103"}},
      {"area stores",
       OutputKind::YamatoAreaStores,
       {Sjis("東京都,千代田区,丸の内,&X=1"), Sjis("東京都,千代田区,,&X=1"),
        Sjis("東京都,千代田区,大手町,ACTID=J&KEN=13")},
       {"stores ACTID=JSP_SNAL0020&KEN=%93%8C%8B%9E%93s&SIK_NM=%90%E7%91%E3%93c%8B%E6&X=1 " + Sjis("丸の内"),
        "stores ACTID=J&KEN=13 " + Sjis("大手町")}},
      {"branches: an empty city code is skipped although unused",
       OutputKind::SagawaBranches,
       {Sjis("東京都,千代田区,13101,35.6,139.7"), Sjis("東京都,中央区,,35.6,139.7")},
       {"branches &lat=35.6&lon=139.7&store_type=1%2C2%2C3&tod=%E6%9D%B1%E4%BA%AC%E9%83%BD"
        "&shk=%E5%8D%83%E4%BB%A3%E7%94%B0%E5%8C%BA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestJobHost host;
    host.Kind = c.kind;
    host.Entries = c.entries;
    host.TaskbarReady = true;
    host.OutputPath = dir_.Path() / "out.csv";
    TRecordingThread worker(host);
    worker.Start();
    host.RunUntilFinished();
    worker.WaitFor();

    std::vector<std::string> fetches;
    for (const std::string& entry : host.Log()) {
      if (entry.rfind("caption ", 0) != 0) fetches.push_back(entry);
    }
    EXPECT_EQ(fetches, c.fetches);
    EXPECT_EQ(host.ProgressMaximum, static_cast<int>(c.entries.size()));
    EXPECT_EQ(host.Steps, static_cast<int>(c.fetches.size()));
    ASSERT_FALSE(host.TaskbarValues.empty());
    EXPECT_EQ(host.TaskbarValues.back(),
              std::make_pair(std::int64_t(c.fetches.size()), std::int64_t(c.entries.size())));
  }
}

TEST_F(RunJobTest, AreaStoresShowEachItemBeforeItsFetch) {
  host_.Kind = OutputKind::YamatoAreaStores;
  host_.Entries = {Sjis("北海道,札幌市中央区,大通西,&A=1"), Sjis("東京都,千代田区,丸の内一丁目目目,&A=2"),
                   Sjis("沖縄県,那覇市,泉崎,&A=3")};
  Run();
  const std::vector<std::string> log = host_.Log();
  ASSERT_EQ(log.size(), 6u);
  // Nine characters are shown whole; twelve are cut to eleven and "...".
  EXPECT_EQ(log[0], "caption " + Sjis("北海道札幌市中央区 | 1/3件 取得中"));
  EXPECT_EQ(log[2], "caption " + Sjis("東京都千代田区 | 2/3件 取得中"));
  EXPECT_EQ(log[4], "caption " + Sjis("沖縄県那覇市 | 3/3件 取得中"));
  EXPECT_EQ(log[1].rfind("stores ", 0), 0u);
}

TEST(ShownAreaLabel, CutsLongLabelsAtACharacterBoundary) {
  EXPECT_EQ(ShownAreaLabel(Sjis("北海道札幌市中央区")), Sjis("北海道札幌市中央区"));
  EXPECT_EQ(ShownAreaLabel(Sjis("一二三四五六七八九十壱")), Sjis("一二三四五六七八九十壱"));
  EXPECT_EQ(ShownAreaLabel(Sjis("一二三四五六七八九十壱弐")), Sjis("一二三四五六七八九十壱..."));
  // 21 single bytes then a double-byte character: byte 22 would be its first half.
  EXPECT_EQ(ShownAreaLabel(std::string(21, 'a') + Sjis("東京")), std::string(21, 'a') + "...");
}

TEST_F(RunJobTest, CancelInTheMiddleKeepsTheRowsWritten) {
  host_.Kind = OutputKind::YamatoCenters;
  for (int i = 1; i <= 4; ++i) host_.Entries.push_back(Sjis("東京都,区,1310") + std::to_string(i) + ",35,139");
  int fetches = 0;
  std::filesystem::path scratch;
  Run([&](TRecordingThread& worker) {
    scratch = worker.ScratchFilePath();
    std::ofstream(scratch) << "page";
    worker.WriteRow({"row" + std::to_string(++fetches), "a\"b"});
    if (fetches == 2) worker.Terminate();
  });
  EXPECT_EQ(fetches, 2);
  EXPECT_EQ(Output(), ReadFileBytes(TestDataPath("header-yamato-centers.csv")) +
                          "\"row1\",\"a\"\"b\"\r\n\"row2\",\"a\"\"b\"\r\n");
  EXPECT_EQ(host_.JobResult, kJobResultRows);
  EXPECT_EQ(host_.FinalCalls, 1);
  EXPECT_EQ(scratch.parent_path(), dir_.Path() / "db");
  EXPECT_TRUE(DbFiles().empty());  // the scratch file is gone
}

TEST_F(RunJobTest, OutputInAMissingFolderEndsTheJobWithItsOwnResult) {
  host_.OutputPath = dir_.Path() / "missing" / "out.csv";
  host_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75")};
  Run();
  EXPECT_EQ(host_.JobResult, kJobResultOutputFailed);
  EXPECT_FALSE(host_.JobError.empty());
  EXPECT_EQ(host_.BuildCalls, 0);
  EXPECT_TRUE(Fetches().empty());
  EXPECT_EQ(host_.FinalCalls, 1);
  EXPECT_FALSE(host_.RunningAtFinalCall);
}

TEST_F(RunJobTest, AFailingWorkListEndsTheJobWithItsOwnResult) {
  host_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75")};
  host_.BeforeBuild = [] { throw std::runtime_error("database is locked"); };
  Run();
  EXPECT_EQ(host_.JobResult, kJobResultFailed);
  EXPECT_EQ(host_.JobError, "database is locked");
  EXPECT_TRUE(Fetches().empty());
  EXPECT_EQ(Output(), ReadFileBytes(TestDataPath("header-yamato-centers.csv")));
  EXPECT_EQ(host_.FinalCalls, 1);
}

TEST_F(RunJobTest, ASelfFreeingWorkerMakesItsFinalCall) {
  host_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75")};
  std::promise<void> destroyed;
  auto* worker = new TRecordingThread(host_, [](TRecordingThread& w) { w.WriteRow({"x"}); });
  worker->Destroyed = &destroyed;
  worker->FreeOnTerminate = true;
  worker->Start();
  host_.RunUntilFinished();
  ASSERT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(host_.JobResult, kJobResultRows);
  EXPECT_EQ(host_.FinalCalls, 1);
}

class RunJobDownloadTest : public RunJobTest {
 protected:
  void SetUp() override {
    RunJobTest::SetUp();
    TSiteSettings site;
    site.PauseMs = 0;
    SetCurrentSiteSettings(site);
    HttpSite().ClearRequests();
    host_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75"), Sjis("東京都,中央区,13102,35.67,139.77")};
  }
  void TearDown() override { SetCurrentSiteSettings(TSiteSettings{}); }

  static std::string Url(const std::string& path) { return "http://" + HttpSite().HostPort() + path; }

  std::size_t RequestsFor(const std::string& path) const {
    std::size_t n = 0;
    for (const TRecordedRequest& r : HttpSite().Requests()) n += r.Target == path ? 1 : 0;
    return n;
  }
};

TEST_F(RunJobDownloadTest, ASiteThatFailsTwiceEndsTheJobAndKeepsTheRows) {
  int item = 0;
  std::vector<bool> results;
  TStringList lastLines{"unchanged"};
  Run([&](TRecordingThread& worker) {
    if (++item == 1) {
      results.push_back(worker.GetPage(Url("/bytes/3"), lastLines));
      worker.WriteRow({"first"});
    } else {
      results.push_back(worker.GetPage(Url("/drop"), lastLines));
    }
  });
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
  EXPECT_TRUE(lastLines.empty());
  EXPECT_EQ(RequestsFor("/drop"), 2u);  // one retry, no more
  EXPECT_EQ(host_.JobResult, kJobResultSiteUnreachable);
  EXPECT_EQ(Output(), ReadFileBytes(TestDataPath("header-yamato-centers.csv")) + "\"first\"\r\n");
  EXPECT_EQ(host_.FinalCalls, 1);
}

TEST_F(RunJobDownloadTest, AScratchFileThatCannotBeWrittenIsNotASiteFailure) {
  std::filesystem::remove_all(dir_.Path() / "db");  // no folder for the file
  bool loaded = true;
  Run([&](TRecordingThread& worker) {
    TStringList lines;
    loaded = worker.GetPage(Url("/bytes/3"), lines);
  });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(host_.JobResult, kJobResultFailed);
  EXPECT_NE(host_.JobError.find((dir_.Path() / "db" / "tmp-").string()), std::string::npos) << host_.JobError;
  EXPECT_EQ(RequestsFor("/bytes/3"), 0u);
  EXPECT_EQ(Fetches().size(), 1u);
}

TEST_F(RunJobDownloadTest, OneFailureIsRetriedAndTheJobGoesOn) {
  std::vector<TStringList> pages;
  Run([&](TRecordingThread& worker) {
    TStringList lines;
    worker.GetPage(Url("/flaky/job" + std::to_string(pages.size())), lines);
    pages.push_back(lines);
  });
  EXPECT_EQ(pages, (std::vector<TStringList>{{"second try"}, {"second try"}}));
  EXPECT_EQ(RequestsFor("/flaky/job0"), 2u);
  EXPECT_EQ(host_.JobResult, kJobResultNone);
}

TEST_F(RunJobDownloadTest, CancelStopsAStalledDownloadWithoutMarkingTheSiteUnreachable) {
  bool ok = true;
  Run([&](TRecordingThread& worker) {
    std::thread canceller([&worker] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      worker.Terminate();
    });
    TStringList lines;
    ok = worker.GetPage(Url("/stall"), lines);
    canceller.join();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(host_.JobResult, kJobResultNone);
  EXPECT_EQ(RequestsFor("/stall"), 1u);
  EXPECT_EQ(Fetches().size(), 1u);
}

TEST_F(RunJobDownloadTest, ARealSiteIsNeverAskedFasterThanTheFloorAllows) {
  // The test site under a name that is not this machine's: PauseMs=0 does
  // not apply to it.
  TSiteSettings site;
  site.PauseMs = 0;
  site.YamatoSearchHost = "search.example.jp:" + std::to_string(HttpSite().Port());
  site.YamatoListHost = HttpSite().HostPort();
  site.Resolve = {site.YamatoSearchHost + ":127.0.0.1"};
  SetCurrentSiteSettings(site);
  host_.Entries.resize(1);
  bool loaded = false;
  std::chrono::steady_clock::duration took{};
  Run([&](TRecordingThread& worker) {
    TStringList lines;
    const auto start = std::chrono::steady_clock::now();
    loaded = worker.GetPage("http://" + site.YamatoSearchHost + "/bytes/3", lines);
    took = std::chrono::steady_clock::now() - start;
  });
  EXPECT_TRUE(loaded);
  EXPECT_EQ(RequestsFor("/bytes/3"), 1u);
  EXPECT_GE(took, std::chrono::milliseconds(kMinPauseMs));
}

}  // namespace
