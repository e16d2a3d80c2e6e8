#include "cli/CliRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "areadb/AreaDb.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "common/SiteSettings.h"
#include "common/Version.h"
#include "tests/support/CenterPages.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Pages.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSites.h"
#include "testsite/DemoSite.h"
#include "worker/job/JobLog.h"
#include "worker/job/JobStart.h"

namespace {

#if defined(_WIN32)
constexpr const char* kExecutableSuffix = ".exe";
#else
constexpr const char* kExecutableSuffix = "";
#endif

// An installation folder with the delivered database and a site.ini
// pointing at the test sites.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::filesystem::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db",
                               dir_.Path() / "db" / "msr_data.db");
    WriteTestSiteIni(0);
    hooks_.CurrentHour = [this] { return hour_; };
    HttpSite().ClearPages();
    HttpsSite().ClearPages();
    HttpSite().ClearRequests();
  }

  void WriteSiteIni(const std::string& keys) {
    std::ofstream(dir_.Path() / "db" / "site.ini", std::ios::binary) << "[Site]\n" << keys;
  }

  // Every host at the test sites.
  void WriteTestSiteIni(int pauseMs) {
    WriteSiteIni("YamatoAddressHost=" + HttpSite().HostPort() + "\nYamatoSearchHost=" + HttpSite().HostPort() +
                 "\nYamatoListHost=" + HttpSite().HostPort() + "\nSagawaHost=" + HttpsSite().HostPort() +
                 TrustTestCertificateLine() + "\nPauseMs=" + std::to_string(pauseMs) + "\n");
  }

  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", PathToUtf8(dir_.Path())});
    out_.str("");
    err_.str("");
    return RunCli(args, out_, err_, hooks_);
  }

  std::string Output(const std::string& name) const { return ReadFileBytes(dir_.Path() / name); }
  std::string OutPath(const std::string& name) const { return PathToUtf8(dir_.Path() / name); }

  static void ServeFixture(TTestSite& site, const std::string& target, const std::string& file, const char* charset) {
    const std::string text = ReadFileBytes(TestDataPath(file));
    site.SetPage(target, charset != nullptr ? Utf8ToCharset(text, charset) : text);
  }

  // The parcel-center pages of 千代田区 and 中央区 (golden-two-cities.csv).
  static void ServeCenters() {
    for (const auto& [target, bytes] : TwoCityCenterPages()) HttpSite().SetPage(target, bytes);
  }

  // The branch search of 千代田区 and 中央区 (golden-two-cities.csv).
  static void ServeBranches() {
    for (const auto& [ward, file] : {std::pair{"千代田区", "answer-13101.json"}, {"中央区", "answer-13102.json"}}) {
      HttpsSite().SetFormAnswer("/branch_search/", {{"tod", "東京都"}, {"shk", ward}},
                                ReadFileBytes(TestDataPath(std::string("sagawa-branches/") + file)));
    }
    for (const std::string id : {"0311", "0312", "0313", "0314"}) {
      ServeFixture(HttpsSite(), "/branch_search/locate/?kyoten_id=" + id, "sagawa-branches/branch-" + id + ".html",
                   nullptr);
    }
  }

  // Three localities of 千代田区 and their pages (golden-three-localities.csv).
  void ServeAreaStores() {
    {
      TAreaDb db(dir_.Path() / "db" / "msr_data.db");
      db.Execute(
          "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES"
          " (13, 1, '丸の内１丁目', 'ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=001'),"
          " (13, 1, '大手町２丁目', 'ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002'),"
          " (13, 1, '丸の内２丁目', '&SIK_KN=%8A%DB%82%CC%93%E0&MACHI=003');");
    }
    const std::string path = "/sneko2/AddressListSearch?";
    ServeFixture(HttpSite(), path + "ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=001",
                 "yamato-area-stores/result-marunouchi.html", "CP932");
    ServeFixture(HttpSite(), path + "ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002",
                 "yamato-area-stores/form-otemachi-1.html", "CP932");
    ServeFixture(HttpSite(), path + "&ACTID=JSP_SNAL0040&MACHIAZACD=13101002002&SHF=1&BANCHI=&GOU=",
                 "yamato-area-stores/form-otemachi-2.html", "CP932");
    ServeFixture(HttpSite(), path + "&ACTID=JSP_SNAL0050&MACHIAZACD=13101002002&SHF=2&BANCHI=&GOU=",
                 "yamato-area-stores/result-otemachi.html", "CP932");
    ServeFixture(HttpSite(),
                 path +
                     "ACTID=JSP_SNAL0020&KEN=%93%8C%8B%9E%93s&SIK_NM=%90%E7%91%E3%93c%8B%E6&SIK_KN=%8A%DB%82%CC%93%E0"
                     "&MACHI=003",
                 "yamato-area-stores/result-marunouchi.html", "CP932");
  }

  // Runs the job of args in a process of its own with a pause after each
  // page and kills it once the second work item's first request (starts)
  // reached site; a checkpoint is left.
  void KillWhenItemTwoStarts(const std::vector<std::string>& args, TTestSite& site,
                             const std::function<bool(const TRecordedRequest&)>& starts) {
    KillAtRequest(args, site, starts, 2);
  }
  // The same, killed once the times-th request that matches has reached site.
  void KillAtRequest(const std::vector<std::string>& args, TTestSite& site,
                     const std::function<bool(const TRecordedRequest&)>& matches, int times) {
    WriteTestSiteIni(300);
    site.ClearRequests();
    const auto job = Spawn(args, "killed.log");
    ASSERT_TRUE(job->Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto begun = [&] {
      const std::vector<TRecordedRequest> requests = site.Requests();
      return std::count_if(requests.begin(), requests.end(), matches);
    };
    while (begun() < times && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    job->Kill();
    EXPECT_EQ(job->Wait(), -1) << Output("killed.log");
    WriteTestSiteIni(0);
    EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(args.back() + ".resume"))) << Output("killed.log");
  }

  static std::vector<std::string> WithResume(std::vector<std::string> args) {
    args.push_back("--resume");
    return args;
  }

  // Starts minaseru-cli itself on this installation; its output goes to log.
  // A program of its own reads the real clock, and the area-store search
  // refuses the night's hours: it runs in a time zone where it is midday.
  std::unique_ptr<TChildProcess> Spawn(std::vector<std::string> args, const std::string& log) {
    args.insert(args.begin(), {"--dir", PathToUtf8(dir_.Path())});
    return std::make_unique<TChildProcess>(kProgram, std::move(args), dir_.Path() / log,
                                           std::vector<std::string>{"TZ=" + MiddayTimeZone()});
  }

  // A time zone (TZ's form, which the C runtimes of both systems read) whose
  // hour is now 12; its name is made up.
  static std::string MiddayTimeZone() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    const int hoursEast = 12 - utc.tm_hour;  // -11 to 12
    return std::string("MSR") + (hoursEast > 0 ? "-" : "+") + std::to_string(std::abs(hoursEast));
  }

  // The scratch files in db/.
  std::vector<std::string> ScratchFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path() / "db")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("tmp", 0) == 0) names.push_back(name);
    }
    return names;
  }

  inline static const std::filesystem::path kProgram =
      std::filesystem::path(MINASERU_INSTALL_DIR) / ("minaseru-cli" + std::string(kExecutableSuffix));

  TTempDir dir_;
  TCliHooks hooks_;
  int hour_ = 12;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliTest, ListsPrefecturesOrCities) {
  EXPECT_EQ(Run({"list"}), kExitRows);
  EXPECT_EQ(out_.str().rfind("北海道\n青森県\n岩手県\n", 0), 0u) << out_.str();
  EXPECT_EQ(Run({"list", "--pref", "東京都"}), kExitRows);
  EXPECT_EQ(out_.str().rfind("千代田区\n中央区\n港区\n", 0), 0u) << out_.str();
}

TEST_F(CliTest, RefusesWithTheWindowsMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int hour;
    std::string message;
  };
  const Case cases[] = {
      {"area stores need a prefecture", {"fetch", "area-stores", "--all"}, 12, kMsgAreaStoresNeedPrefecture},
      {"no area checked", {"fetch", "centers", "--pref", "東京都"}, 12, kMsgNoAreaChecked},
      {"maintenance hours", {"fetch", "area-stores", "--pref", "東京都", "--all"}, 2, kMsgMaintenanceHours},
      {"the prefecture comes before the hour", {"fetch", "area-stores", "--all"}, 2, kMsgAreaStoresNeedPrefecture},
      {"an unknown prefecture lists the valid ones", {"list", "--pref", "東京"}, 12, "北海道, 青森県"},
      {"an unknown area lists the valid ones",
       {"fetch", "centers", "--pref", "東京都", "--area", "丸の内"},
       12,
       "千代田区, 中央区, 港区"},
      {"an output folder that does not exist",
       {"fetch", "centers", "--pref", "東京都", "--area", "港区", "-o", "/nonexistent/dir/x.csv"},
       12,
       "保存先のフォルダ「" + PathToUtf8(std::filesystem::absolute("/nonexistent/dir")) +
           "」にファイルを作成できません（取得のログ「x.csv.log」: 見つかりません）"},
      {"an output that is a folder",
       {"fetch", "centers", "--pref", "東京都", "--area", "港区", "-o", OutPath("folder")},
       12,
       OutputIsFolderMessage(OutPath("folder.csv"))},
      {"update-cities in the site's maintenance hours", {"update-cities"}, 2, kMsgMaintenanceHours},
      {"update-localities in the site's maintenance hours", {"update-localities"}, 3, kMsgMaintenanceHours},
      {"an unknown kind", {"fetch", "stores", "--all"}, 12, "centers, area-stores, branches"},
      {"a usage error", {"fetch", "centers", "--bogus"}, 12, "usage:"},
      {"--all and --area together", {"fetch", "centers", "--all", "--area", "x"}, 12, "usage:"},
  };
  std::filesystem::create_directory(OutPath("folder.csv"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hour_ = c.hour;
    EXPECT_EQ(Run(c.args), kExitRefused);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_TRUE(HttpSite().Requests().empty());
  EXPECT_TRUE(std::filesystem::is_directory(OutPath("folder.csv")));  // an empty folder is not removed
}

// Each rule of the command table, broken once: refused before anything runs,
// with the reason and the usage of the command named (else of minaseru-cli).
TEST_F(CliTest, UsageErrorsGiveTheReasonAndTheUsage) {
  const std::string dir = PathToUtf8(dir_.Path());
  struct Case {
    std::vector<std::string> args;
    std::string reason;
    std::string usage;
  };
  const Case cases[] = {
      {{}, "A subcommand is required", "usage: minaseru-cli [OPTIONS] COMMAND"},
      {{"--dir", dir, "bogus"}, "unknown command bogus", "usage: minaseru-cli [OPTIONS] COMMAND"},
      {{"--dir", dir, "fetch", "--all"}, "KIND is required", "usage: minaseru-cli fetch"},
      {{"--dir", dir, "fetch", "stores", "--all"},
       "stores is none of centers, area-stores, branches",
       "usage: minaseru-cli fetch"},
      {{"--dir", dir, "fetch", "centers", "--all", "--area", "港区"},
       "--all excludes --area",
       "usage: minaseru-cli fetch"},
      // One name per --area.
      {{"--dir", dir, "fetch", "centers", "--area", "港区", "中央区"},
       "not expected: 中央区",
       "usage: minaseru-cli fetch"},
      {{"--dir", dir, "fetch", "centers", "--all", "--format", "xlsx"},
       "xlsx not in {csv,csv-utf8,geojson}",
       "usage: minaseru-cli fetch"},
      {{"--dir", dir, "fetch", "centers", "--all", "--pref"},
       "--pref: 1 required PREF missing",
       "usage: minaseru-cli fetch"},
      {{"--dir", dir, "list", "--all"}, "not expected: --all", "usage: minaseru-cli list"},
      {{"--dir", dir, "list", "--pref", "東京都", "--format", "csv"},
       "not expected: --format csv",
       "usage: minaseru-cli list"},
      // A command's options follow it.
      {{"--dir", dir, "--pref", "東京都", "list"}, "not expected: --pref 東京都", "usage: minaseru-cli list"},
      {{"--dir", dir, "update-cities", "--pref", "東京都"},
       "not expected: --pref 東京都",
       "usage: minaseru-cli update-cities"},
      {{"--dir", dir, "update-localities", "--area", "千代田区"},
       "--area requires --pref",
       "usage: minaseru-cli update-localities"},
      {{"--dir", dir, "load-city-codes", "-o", "x.csv"},
       "not expected: -o x.csv",
       "usage: minaseru-cli load-city-codes"},
      {{"diff", "a.csv"}, "NEW is required", "usage: minaseru-cli diff"},
      {{"diff", "a.csv", "b.csv", "c.csv"}, "not expected: c.csv", "usage: minaseru-cli diff"},
      {{"diff", "a.csv", "b.csv", "--resume"}, "not expected: --resume", "usage: minaseru-cli diff"},
      {{"--dir", dir, "diff", "a.csv", "b.csv"}, "diff excludes --dir", "usage: minaseru-cli diff"},
      {{"map"}, "RESULT is required", "usage: minaseru-cli map"},
      {{"map", "a.csv", "--centers"}, "--centers", "usage: minaseru-cli map"},
      {{"--dir", dir, "map", "a.csv"}, "map excludes --dir", "usage: minaseru-cli map"},
      {{"--dir", dir, "check", "--all"}, "not expected: --all", "usage: minaseru-cli check"},
      {{"--dir", dir, "check", "centers", "stores"},
       "stores is none of centers, area-stores, branches",
       "usage: minaseru-cli check"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    out_.str("");
    err_.str("");
    EXPECT_EQ(RunCli(c.args, out_, err_, hooks_), kExitRefused);
    EXPECT_EQ(err_.str().rfind("minaseru-cli: ", 0), 0u) << err_.str();
    EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find(c.usage), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }
  EXPECT_TRUE(HttpSite().Requests().empty());
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const std::string dir = PathToUtf8(dir_.Path());
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{"--help"}, "usage: minaseru-cli [OPTIONS] COMMAND"},
      {{"-h"}, "update-localities"},
      // Help comes first, even with arguments that are wrong.
      {{"fetch", "--bogus", "--help"}, "usage: minaseru-cli fetch [OPTIONS] KIND"},
      {{"--dir", dir, "check", "-h"}, "usage: minaseru-cli check [OPTIONS] [KIND...]"},
      {{"--version"}, std::string("minaseru-cli ") + kMinaseruVersion + "\n"},
      {{"list", "--version"}, std::string("minaseru-cli ") + kMinaseruVersion + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    out_.str("");
    err_.str("");
    EXPECT_EQ(RunCli(c.args, out_, err_, hooks_), kExitRows);
    if (c.args.back() == "--version") {
      EXPECT_EQ(out_.str(), c.text);
    } else {
      EXPECT_NE(out_.str().find(c.text), std::string::npos) << out_.str();
    }
    EXPECT_EQ(err_.str(), "");
  }
  // --dir may also follow the command.
  out_.str("");
  EXPECT_EQ(RunCli({"list", "--dir", dir, "--pref", "東京都"}, out_, err_, hooks_), kExitRows) << err_.str();
  EXPECT_EQ(out_.str().rfind("千代田区\n", 0), 0u) << out_.str();
  // A path beginning with "/" is an argument on every system, never an option.
  err_.str("");
  EXPECT_EQ(RunCli({"diff", "/nonexistent/a.csv", "/nonexistent/b.csv"}, out_, err_, hooks_), kExitRefused);
  EXPECT_EQ(err_.str().find("usage"), std::string::npos) << err_.str();
}

TEST_F(CliTest, RefusesWithoutDatabaseOrHost) {
  WriteSiteIni("PauseMs=0\n");
  EXPECT_EQ(Run({"fetch", "branches", "--pref", "東京都", "--area", "港区", "-o", OutPath("b.csv")}), kExitRefused);
  EXPECT_NE(err_.str().find(SiteHostMissingMessage("SagawaHost")), std::string::npos) << err_.str();
  // At 4:00 the area stores are no longer refused for the hour.
  hour_ = 4;
  EXPECT_EQ(Run({"fetch", "area-stores", "--pref", "東京都", "--all", "-o", OutPath("s.csv")}), kExitRefused);
  EXPECT_NE(err_.str().find(SiteHostMissingMessage("YamatoAddressHost")), std::string::npos) << err_.str();

  std::filesystem::remove(dir_.Path() / "db" / "msr_data.db");
  EXPECT_EQ(Run({"list"}), kExitRefused);
  EXPECT_EQ(err_.str(), std::string(kMsgDbMissing) + "\n");
}

TEST_F(CliTest, FetchesParcelCentersEndToEnd) {
  ServeCenters();
  EXPECT_EQ(Run({"fetch", "centers", "--pref", "東京都", "--area", "千代田区", "--area", "中央区", "-o", OutPath("c")}),
            kExitRows);
  EXPECT_EQ(Output("c.csv"),
            WithHost(ReadFileBytes(TestDataPath("yamato-centers/golden-two-cities.csv")), HttpSite().HostPort()));
  EXPECT_EQ(out_.str(), OutPath("c.csv") + "\n3 件\n");
  // Without a terminal, one progress line per work item.
  EXPECT_EQ(err_.str(), "[1/2] 東京都千代田区\n[2/2] 東京都中央区\n");
}

TEST_F(CliTest, FetchesBranchesEndToEnd) {
  ServeBranches();
  EXPECT_EQ(
      Run({"fetch", "branches", "--pref", "東京都", "--area", "千代田区", "--area", "中央区", "-o", OutPath("b.CSV")}),
      kExitRows);
  EXPECT_EQ(Output("b.CSV"),
            WithHost(ReadFileBytes(TestDataPath("sagawa-branches/golden-two-cities.csv")), HttpsSite().HostPort()));
}

TEST_F(CliTest, FetchesAreaStoresEndToEnd) {
  ServeAreaStores();
  EXPECT_EQ(Run({"fetch", "area-stores", "--pref", "東京都", "--area", "千代田区", "-o", OutPath("s.txt")}), kExitRows);
  EXPECT_EQ(Output("s.txt.csv"), WithHost(ReadFileBytes(TestDataPath("yamato-area-stores/golden-three-localities.csv")),
                                          HttpSite().HostPort()));
}

TEST_F(CliTest, ExitStatusTellsHowTheJobEnded) {
  std::atomic<bool> stop{false};
  hooks_.StopRequested = &stop;

  // An empty search page: nothing found; an existing file is replaced.
  HttpSite().SetPage("/p/yamato01/search.htm?&type=AddrL&adcd=13103", "");
  std::ofstream(dir_.Path() / "n.csv") << "old";
  EXPECT_EQ(Run({"fetch", "centers", "--pref", "東京都", "--area", "港区", "-o", OutPath("n.csv")}), kExitNothingFound);
  EXPECT_EQ(err_.str(), std::string("[1/1] 東京都港区\n") + kMsgNothingFound + "\n");
  EXPECT_EQ(Output("n.csv"), ReadFileBytes(TestDataPath("header-yamato-centers.csv")));

  // A stop request before the first item: the job ends as cancelled.
  stop = true;
  EXPECT_EQ(Run({"fetch", "centers", "--pref", "東京都", "--all", "-o", OutPath("x.csv")}), kExitCancelled);
  stop = false;

  // Nobody listens at the host: the site cannot be reached.
  WriteSiteIni("YamatoSearchHost=127.0.0.1:" + std::to_string(ClosedPort()) +
               "\nYamatoListHost=127.0.0.1:1\nPauseMs=0\n");
  EXPECT_EQ(Run({"fetch", "centers", "--pref", "東京都", "--area", "港区", "-o", OutPath("u.csv")}),
            kExitSiteUnreachable);
  EXPECT_NE(err_.str().find(kMsgSiteUnreachable), std::string::npos);
}

TEST_F(CliTest, RunsTheMaintenanceCommands) {
  std::ofstream(dir_.Path() / "db" / "siku.txt", std::ios::binary) << Utf8ToCharset("13,千代田区,99101\r\n", "CP932");
  EXPECT_EQ(Run({"load-city-codes"}), kExitRows);
  EXPECT_EQ(err_.str(), "取得情報 1件/1件 処理中...\n");
  {
    TAreaDb db(dir_.Path() / "db" / "msr_data.db");
    TSqlStatement code(db, "SELECT CityCode FROM T02_CITY WHERE AreaID = 13 AND CityID = 1");
    ASSERT_TRUE(code.Step());
    EXPECT_EQ(code.ColumnUtf8(0), "99101");
  }

  // Nobody listens at the host: the site cannot be reached and the cities
  // stay. 0.0.0.0 is not taken for this machine, so the pause is raised,
  // and said so once.
  WriteSiteIni("YamatoAddressHost=0.0.0.0:" + std::to_string(ClosedPort()) + "\nPauseMs=0\n");
  EXPECT_EQ(Run({"update-cities"}), kExitSiteUnreachable);
  EXPECT_NE(err_.str().find("エリアデータベースは変更していません"), std::string::npos) << err_.str();
  const std::string raised = PauseRaisedMessage(0);
  ASSERT_NE(err_.str().find(raised), std::string::npos) << err_.str();
  EXPECT_EQ(err_.str().find(raised, err_.str().find(raised) + 1), std::string::npos);
  EXPECT_EQ(Run({"list", "--pref", "東京都"}), kExitRows);
  EXPECT_EQ(out_.str().rfind("千代田区\n", 0), 0u);

  // While another process holds the database for writing, commands and jobs are refused.
  TAreaDb other(dir_.Path() / "db" / "msr_data.db");
  ASSERT_TRUE(other.TryBeginWrite());
  EXPECT_EQ(Run({"update-localities"}), kExitRefused);
  EXPECT_NE(err_.str().find("更新中"), std::string::npos) << err_.str();
  WriteSiteIni("YamatoSearchHost=" + HttpSite().HostPort() + "\nYamatoListHost=" + HttpSite().HostPort() + "\n");
  EXPECT_EQ(Run({"fetch", "centers", "--pref", "東京都", "--all", "-o", OutPath("busy.csv")}), kExitRefused);
  EXPECT_NE(err_.str().find("更新中"), std::string::npos) << err_.str();
  other.Execute("ROLLBACK");
}

// The delivered database has cities but no localities: an area-store job
// over them is refused with the command that fetches them, and that command
// touches no other city.
TEST_F(CliTest, AreaStoresOverCitiesWithoutLocalitiesAreRefusedUntilFetched) {
  AddDemoSite(HttpSite(), HttpsSite());
  EXPECT_EQ(Run({"fetch", "area-stores", "--pref", "東京都", "--area", "千代田区", "--area", "中央区", "-o",
                 OutPath("s.csv")}),
            kExitRefused);
  EXPECT_NE(
      err_.str().find("千代田区、中央区 の字・丁目がエリアデータベースにありません。\n次のコマンドで取得できます: "
                      "minaseru-cli --dir "),
      std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find(" update-localities --pref 東京都 --area 千代田区 --area 中央区\n"), std::string::npos)
      << err_.str();
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "s.csv"));
  EXPECT_TRUE(HttpSite().Requests().empty());

  // Another city's locality, and every city as it was: only 千代田区 changes.
  const auto tables = [this](const char* sql) {
    TAreaDb db(dir_.Path() / "db" / "msr_data.db");
    TSqlStatement query(db, sql);
    std::string dump;
    while (query.Step()) dump += query.ColumnUtf8(0) + "|" + query.ColumnUtf8(1) + "|" + query.ColumnUtf8(2) + "\n";
    return dump;
  };
  {
    TAreaDb db(dir_.Path() / "db" / "msr_data.db");
    db.Execute("INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (13, 3, '旧町', 'old')");
  }
  const char* const cities = "SELECT AreaID || '-' || CityID, CityName, CityCode || CityLat || CityLon FROM T02_CITY";
  const std::string citiesBefore = tables(cities);
  EXPECT_EQ(Run({"update-localities", "--pref", "東京都", "--area", "千代田区"}), kExitRows) << err_.str();
  EXPECT_EQ(out_.str(), "終了\n");
  EXPECT_EQ(tables(cities), citiesBefore);
  EXPECT_EQ(
      tables("SELECT CityID, LocalName, LocalValue FROM T03_LOCAL WHERE AreaID = 13 ORDER BY ID"), "3|旧町|old\n" + [] {
        std::string rows;
        for (const TDemoLocality& l : DemoLocalities()) {
          if (l.CityId == 1) rows += "1|" + l.LocalName + "|" + l.LocalValue + "\n";
        }
        return rows;
      }());
  // The prefecture's page gave the wards it lists their query, and no other city one.
  EXPECT_EQ(tables("SELECT CityName, CityValue <> '', 0 FROM T02_CITY WHERE AreaID = 13 AND CityValue <> ''"),
            "千代田区|1|0\n中央区|1|0\n港区|1|0\n");

  EXPECT_EQ(Run({"fetch", "area-stores", "--pref", "東京都", "--area", "千代田区", "-o", OutPath("s.csv")}), kExitRows)
      << err_.str();
  EXPECT_EQ(out_.str(), OutPath("s.csv") + "\n3 件\n");
}

// A page the site answers with an error, or without any text, is never read
// as a town's localities, and a city whose link has no query that can be
// read is not passed over: the city keeps its rows, is named with the
// reason, and the command does not end as done.
TEST_F(CliTest, UpdateLocalitiesNamesTheCityItCouldNotReadAndKeepsItsRows) {
  const std::string path = "/sneko2/AddressListSearch?";
  // The prefecture's link to 千代田区 is unquoted: no query can be read from it.
  HttpSite().SetPage(path + "ACTID=JSP_SNAL0000&KEN=13&SHF=1",
                     Utf8ToCharset("<td><a href=/sneko2/AddressListSearch?city=13101>千代田区</a></td>\n", "CP932"));
  HttpSite().SetPage(path + "city=13101",
                     Utf8ToCharset("<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n", "CP932"));
  const auto localities = [this] {
    TAreaDb db(dir_.Path() / "db" / "msr_data.db");
    TSqlStatement query(db,
                        "SELECT quote(ID), quote(AreaID), quote(CityID), quote(LocalName), quote(LocalValue) "
                        "FROM T03_LOCAL ORDER BY ID");
    std::string dump;
    while (query.Step()) {
      for (int c = 0; c < 5; ++c) dump += query.ColumnUtf8(c) + "|";
      dump += "\n";
    }
    return dump;
  };
  {
    TAreaDb db(dir_.Path() / "db" / "msr_data.db");
    db.Execute("INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (13, 1, '旧町', 'old')");
  }
  const std::string before = localities();
  const std::vector<std::string> someCities = {"update-localities", "--pref", "東京都", "--area", "千代田区"};
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* cityValue;  // 千代田区's query in the database
    int townStatus;
    std::string townPage;
    std::string named;  // on standard error
  } cases[] = {
      {"a town page answered 503", someCities, "city=13101", 503, "<p>アクセスが集中しています。</p>\n",
       "千代田区 のページを読めませんでした（HTTP 503 のページ: " + path + "TOWN=aoba）"},
      {"a town page answered 404", someCities, "city=13101", 404, "<p>ページが見つかりません。</p>\n",
       "千代田区 のページを読めませんでした（HTTP 404 のページ: " + path + "TOWN=aoba）"},
      {"an empty town page", someCities, "city=13101", 200, "",
       "千代田区 のページを読めませんでした（空のページ: " + path + "TOWN=aoba）"},
      {"the whole rebuild, a town page answered 503",
       {"update-localities"},
       "city=13101",
       503,
       "<p>アクセスが集中しています。</p>\n",
       "千代田区 のページを読めませんでした（HTTP 503 のページ: " + path + "TOWN=aoba）"},
      {"a city whose link has no readable query", someCities, "", 200, "<p>one town</p>\n",
       "都道府県のページの次の市区町村へのリンクに読める問い合わせ先がありません: 千代田区"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TAreaDb db(dir_.Path() / "db" / "msr_data.db");
      TSqlStatement value(db, "UPDATE T02_CITY SET CityValue = ? WHERE AreaID = 13 AND CityID = 1");
      value.BindTextUtf8(1, c.cityValue);
      value.Step();
    }
    HttpSite().SetPage(path + "TOWN=aoba", Utf8ToCharset(c.townPage, "CP932"));
    HttpSite().SetPageStatus(path + "TOWN=aoba", c.townStatus);
    EXPECT_EQ(Run(c.args), kExitRefused) << err_.str();
    EXPECT_NE(err_.str().find(c.named), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str().find("終了"), std::string::npos) << out_.str();
    EXPECT_EQ(localities(), before);
  }
}

// With no locality in the database, the check of area stores takes the
// first one of 東京都's first city from the address-list pages.
TEST_F(CliTest, CheckOnAFreshInstallationTakesItsLocalityFromTheSite) {
  AddDemoSite(HttpSite(), HttpsSite());
  EXPECT_EQ(Run({"check"}), kExitRows) << out_.str() << err_.str();
  EXPECT_NE(out_.str().find("== area-stores（ヤマト エリア別直営店一覧）: 東京都千代田区 神田錦町１丁目\n"
                            "（エリアデータベースに字・丁目がないため、住所一覧検索から選びました）\n"),
            std::string::npos)
      << out_.str();
  {
    TAreaDb db(dir_.Path() / "db" / "msr_data.db");
    TSqlStatement localities(db, "SELECT COUNT(*) FROM T03_LOCAL");
    ASSERT_TRUE(localities.Step());
    EXPECT_EQ(localities.ColumnUtf8(0), "0");
  }

  // A ward's page answered with an error leads to no locality.
  const std::string ward = "/sneko2/AddressListSearch?ACTID=JSP_SNAL0010&KEN=13&SIK=13101";
  HttpSite().SetPageStatus(ward, 503);
  EXPECT_EQ(Run({"check", "area-stores"}), kExitNothingFound) << out_.str() << err_.str();
  EXPECT_NE(out_.str().find("結果: 不合格（HTTP 503 のページ: " + ward + "）"), std::string::npos) << out_.str();

  WriteSiteIni("YamatoAddressHost=127.0.0.1:" + std::to_string(ClosedPort()) + "\nPauseMs=0\n");
  EXPECT_EQ(Run({"check", "area-stores"}), kExitSiteUnreachable) << out_.str() << err_.str();
  EXPECT_NE(out_.str().find(std::string("結果: ") + kMsgSiteUnreachable), std::string::npos) << out_.str();
}

TEST_F(CliTest, TheDefaultFileIsTheWindowsNameInTheCurrentFolder) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());
  const int status = Run({"fetch", "centers", "--pref", "東京都", "--area", "港区"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(status, kExitNothingFound);
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / PathFromUtf8("ヤマト_宅急便センター_東京都.csv")));
}

TEST_F(CliTest, FormatChoosesTheFileAndItsExtension) {
  ServeCenters();
  struct TCase {
    std::vector<std::string> options;
    const char* file;
    const char* golden;
  };
  const TCase cases[] = {
      {{"--format", "geojson", "-o", OutPath("c")}, "c.geojson", "yamato-centers/golden-two-cities.geojson"},
      {{"--format", "csv-utf8", "-o", OutPath("c")}, "c.csv", "yamato-centers/golden-two-cities.utf8.csv"},
      {{"--format", "csv", "-o", OutPath("d.csv")}, "d.csv", "yamato-centers/golden-two-cities.csv"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args{"fetch", "centers", "--pref", "東京都", "--area", "千代田区", "--area", "中央区"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(Run(args), kExitRows) << err_.str();
    EXPECT_EQ(Output(c.file), WithHost(ReadFileBytes(TestDataPath(c.golden)), HttpSite().HostPort()));
    EXPECT_EQ(out_.str(), OutPath(c.file) + "\n3 件\n");
  }
  // The default name takes the format's extension.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());
  const int status = Run({"fetch", "centers", "--pref", "東京都", "--area", "港区", "--format", "geojson"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(status, kExitNothingFound);
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / PathFromUtf8("ヤマト_宅急便センター_東京都.geojson")));
  // Unknown formats and --format outside fetch are usage errors.
  EXPECT_EQ(Run({"fetch", "centers", "--all", "--format", "xlsx"}), kExitRefused);
  EXPECT_EQ(Run({"list", "--format", "csv"}), kExitRefused);
}

TEST_F(CliTest, AnInstallationInAFolderWithAJapaneseNameWorks) {
  const std::filesystem::path folder = dir_.Path() / PathFromUtf8("ミナセル（テスト）");
  std::filesystem::create_directories(folder / "db");
  std::filesystem::copy_file(dir_.Path() / "db" / "msr_data.db", folder / "db" / "msr_data.db");
  std::filesystem::copy_file(dir_.Path() / "db" / "site.ini", folder / "db" / "site.ini");
  const std::string installation = PathToUtf8(folder);
  out_.str("");
  err_.str("");
  EXPECT_EQ(RunCli({"--dir", installation, "list", "--pref", "東京都"}, out_, err_, hooks_), kExitRows) << err_.str();
  EXPECT_EQ(out_.str().rfind("千代田区\n", 0), 0u);
  const std::string csv = PathToUtf8(folder / PathFromUtf8("宅急便センター.csv"));
  EXPECT_EQ(RunCli({"--dir", installation, "fetch", "centers", "--pref", "東京都", "--area", "港区", "-o", csv}, out_,
                   err_, hooks_),
            kExitNothingFound)
      << err_.str();
  EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(csv)));
}

TEST_F(CliTest, TwoJobsAtOnceOnOneInstallationEachWriteTheRowsOfTheirOwnRun) {
  ServeCenters();
  ServeBranches();
  // A pause after each page, so that the two jobs' downloads interleave.
  WriteSiteIni("YamatoSearchHost=" + HttpSite().HostPort() + "\nYamatoListHost=" + HttpSite().HostPort() +
               "\nSagawaHost=" + HttpsSite().HostPort() + TrustTestCertificateLine() + "\nPauseMs=40\n");
  const auto centers = Spawn(
      {"fetch", "centers", "--pref", "東京都", "--area", "千代田区", "--area", "中央区", "-o", OutPath("centers.csv")},
      "centers.log");
  const auto branches = Spawn({"fetch", "branches", "--pref", "東京都", "--area", "千代田区", "--area", "中央区", "-o",
                               OutPath("branches.csv")},
                              "branches.log");
  ASSERT_TRUE(centers->Started());
  ASSERT_TRUE(branches->Started());
  EXPECT_EQ(centers->Wait(), kExitRows) << Output("centers.log");
  EXPECT_EQ(branches->Wait(), kExitRows) << Output("branches.log");
  EXPECT_EQ(Output("centers.csv"),
            WithHost(ReadFileBytes(TestDataPath("yamato-centers/golden-two-cities.csv")), HttpSite().HostPort()));
  EXPECT_EQ(Output("branches.csv"),
            WithHost(ReadFileBytes(TestDataPath("sagawa-branches/golden-two-cities.csv")), HttpsSite().HostPort()));
  EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(CliTest, AKilledJobsScratchFileGoesAtTheNextStart) {
  // The pause after the first page keeps the job waiting with its scratch file.
  WriteSiteIni("YamatoSearchHost=" + HttpSite().HostPort() + "\nYamatoListHost=" + HttpSite().HostPort() +
               "\nPauseMs=60000\n");
  const auto job = Spawn({"fetch", "centers", "--pref", "東京都", "--area", "港区", "-o", OutPath("k.csv")}, "k.log");
  ASSERT_TRUE(job->Started());
  const std::string own = "tmp-" + std::to_string(job->Id()) + "-";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (HttpSite().Requests().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  job->Kill();
  EXPECT_EQ(job->Wait(), -1);
  const std::vector<std::string> left = ScratchFiles();
  ASSERT_EQ(left.size(), 1u) << Output("k.log");
  EXPECT_EQ(left[0].rfind(own, 0), 0u) << left[0];

  EXPECT_EQ(Run({"list"}), kExitRows);
  EXPECT_TRUE(ScratchFiles().empty());
}

// Each kind's job killed while its second work item downloads, then run
// again with --resume: the CSV is the one of an uninterrupted run, and the
// requests of the second run are those an uninterrupted run makes from the
// second item on.
TEST_F(CliTest, AKilledJobGoesOnWithResume) {
  ServeAreaStores();
  struct TCase {
    const char* Kind;
    std::vector<std::string> Areas;
    std::vector<std::string> OtherAreas;  // another work list, if any
    std::function<void()> Serve;
    std::function<bool(const TRecordedRequest&)> StartsItem;  // the first request of a work item
    TTestSite& Site;
    const char* Golden;
  };
  const std::vector<std::string> twoCities = {"--area", "千代田区", "--area", "中央区"};
  const std::vector<TCase> cases = {
      {"centers",
       twoCities,
       {"--area", "千代田区"},
       ServeCenters,
       [](const TRecordedRequest& r) { return r.Target.rfind("/p/yamato01/search.htm", 0) == 0; },
       HttpSite(),
       "yamato-centers/golden-two-cities.csv"},
      {"branches",
       twoCities,
       {"--area", "中央区"},
       ServeBranches,
       [](const TRecordedRequest& r) { return r.Method == "POST"; },
       HttpsSite(),
       "sagawa-branches/golden-two-cities.csv"},
      {"area-stores",
       {"--area", "千代田区"},
       {},
       [] {},
       [](const TRecordedRequest& r) { return r.Target.find("ACTID=JSP_SNAL0030&") != std::string::npos; },
       HttpSite(),
       "yamato-area-stores/golden-three-localities.csv"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    c.Serve();
    std::vector<std::string> args = {"fetch", c.Kind, "--pref", "東京都"};
    args.insert(args.end(), c.Areas.begin(), c.Areas.end());
    args.insert(args.end(), {"-o", OutPath(std::string(c.Kind) + ".csv")});

    // The requests of an uninterrupted run.
    c.Site.ClearRequests();
    ASSERT_EQ(Run(args), kExitRows) << err_.str();
    const std::string golden = Output(std::string(c.Kind) + ".csv");
    EXPECT_EQ(golden, WithHost(ReadFileBytes(TestDataPath(c.Golden)), c.Site.HostPort()));
    const std::vector<TRecordedRequest> all = c.Site.Requests();
    const auto second = std::find_if(std::find_if(all.begin(), all.end(), c.StartsItem) + 1, all.end(), c.StartsItem);
    ASSERT_NE(second, all.end());

    KillWhenItemTwoStarts(args, c.Site, c.StartsItem);
    // Another work list does not go on from it, and leaves it as it is.
    if (!c.OtherAreas.empty()) {
      std::vector<std::string> other = {"fetch", c.Kind, "--pref", "東京都"};
      other.insert(other.end(), c.OtherAreas.begin(), c.OtherAreas.end());
      other.insert(other.end(), {"-o", args.back(), "--resume"});
      EXPECT_EQ(Run(other), kExitRefused);
      EXPECT_EQ(err_.str().rfind("続きから取得できません: 中断した取得とは取得する地域が違います。", 0), 0u)
          << err_.str();
    }

    c.Site.ClearRequests();
    EXPECT_EQ(Run(WithResume(args)), kExitRows) << err_.str();
    EXPECT_EQ(err_.str().rfind("2 件目から続けます", 0), 0u) << err_.str();
    EXPECT_EQ(Output(std::string(c.Kind) + ".csv"), golden);
    const std::vector<TRecordedRequest> resumed = c.Site.Requests();
    ASSERT_EQ(resumed.size(), static_cast<std::size_t>(all.end() - second));
    for (std::size_t i = 0; i < resumed.size(); ++i) {
      EXPECT_EQ(resumed[i].Method + " " + resumed[i].Target + " " + resumed[i].Body,
                second[static_cast<std::ptrdiff_t>(i)].Method + " " + second[static_cast<std::ptrdiff_t>(i)].Target +
                    " " + second[static_cast<std::ptrdiff_t>(i)].Body);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / (std::string(c.Kind) + ".csv.resume")));
  }
}

// Every from in text made to.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A monthly re-run: the result it replaces is kept as c.prev.csv and
// compared with the new one into c.csv.changes.csv; only a whole run reports.
TEST_F(CliTest, ARerunKeepsThePreviousResultAndReportsWhatChanged) {
  // The second month: 01A001's phone changed, 01C003 gone, 01D004 new.
  const auto serveChanged = [] {
    for (auto [target, bytes] : TwoCityCenterPages()) {
      if (target.find("/dtl/01A001/") != std::string::npos) ReplaceAll(bytes, "0570-200-000", "0570-200-999");
      if (target.find("nlist.htm") != std::string::npos) {
        ReplaceAll(bytes, "01C003", "01D004");
        ReplaceAll(bytes, "01c003", "01d004");
      }
      if (target.find("/dtl/01C003/") != std::string::npos) {
        target = "/p/yamato01/dtl/01D004/";
        ReplaceAll(bytes, "01C003", "01D004");
      }
      HttpSite().SetPage(target, bytes);
    }
  };
  const std::vector<std::string> args = {"fetch",    "centers", "--pref", "東京都", "--area",
                                         "千代田区", "--area",  "中央区", "-o",     OutPath("c.csv")};
  const auto reportExists = [&] { return std::filesystem::exists(dir_.Path() / "c.csv.changes.csv"); };

  ServeCenters();
  ASSERT_EQ(Run(args), kExitRows);
  const std::string first = Output("c.csv");
  EXPECT_EQ(out_.str(), OutPath("c.csv") + "\n3 件\n");
  EXPECT_FALSE(reportExists());

  serveChanged();
  ASSERT_EQ(Run(args), kExitRows);
  const std::string second = Output("c.csv");
  EXPECT_EQ(Output("c.prev.csv"), first);
  EXPECT_EQ(out_.str(), OutPath("c.csv") + "\n3 件\n前回から 追加 1件・削除 1件・変更 1件\n");
  EXPECT_NE(Output("c.csv.log").find("前回から 追加 1件・削除 1件・変更 1件"), std::string::npos);
  // diff takes no installation folder.
  EXPECT_EQ(RunCli({"diff", OutPath("c.prev.csv"), OutPath("c.csv"), "-o", OutPath("d.csv")}, out_, err_, hooks_),
            kExitDifferent);
  EXPECT_EQ(Output("c.csv.changes.csv"), Output("d.csv"));

  // Cancelled or killed, a run reports nothing: its file is not whole.
  std::filesystem::remove(dir_.Path() / "c.csv.changes.csv");
  std::atomic<bool> stop{true};
  hooks_.StopRequested = &stop;
  EXPECT_EQ(Run(args), kExitCancelled);
  hooks_.StopRequested = nullptr;
  EXPECT_FALSE(reportExists());
  EXPECT_EQ(Output("c.prev.csv"), second);
  const auto startsItem = [](const TRecordedRequest& r) { return r.Target.rfind("/p/yamato01/search.htm", 0) == 0; };
  ServeCenters();
  KillWhenItemTwoStarts(args, HttpSite(), startsItem);
  EXPECT_FALSE(reportExists());
  // The cancelled run's file was no result: the kept one stays.
  EXPECT_EQ(Output("c.prev.csv"), second);

  // Resumed to its end, it compares with what its first run kept.
  ASSERT_EQ(Run(WithResume(args)), kExitRows) << err_.str();
  EXPECT_EQ(Output("c.prev.csv"), second);
  EXPECT_EQ(Output("c.csv"), first);
  EXPECT_EQ(out_.str(), OutPath("c.csv") + "\n3 件\n前回から 追加 1件・削除 1件・変更 1件\n");
  EXPECT_TRUE(reportExists());

  // Unchanged pages; then another format in the same file is no earlier
  // result of this one, and the kept one stays.
  ASSERT_EQ(Run(args), kExitRows);
  EXPECT_EQ(Output("c.prev.csv"), first);
  EXPECT_EQ(out_.str(), OutPath("c.csv") + "\n3 件\n前回から変更はありません\n");
  std::vector<std::string> utf8 = args;
  utf8.insert(utf8.end(), {"--format", "csv-utf8"});
  ASSERT_EQ(Run(utf8), kExitRows);
  EXPECT_EQ(Output("c.prev.csv"), first);
}

// A re-run killed while its first city's detail pages load leaves a file
// marked unfinished: the next run keeps the last whole result as the
// previous one and finds nothing changed.
TEST_F(CliTest, AReRunKilledInItsFirstItemKeepsTheLastWholeResult) {
  ServeCenters();
  const std::vector<std::string> args = {"fetch",    "centers", "--pref", "東京都", "--area",
                                         "千代田区", "--area",  "中央区", "-o",     OutPath("c.csv")};
  ASSERT_EQ(Run(args), kExitRows) << err_.str();
  const std::string whole = Output("c.csv");
  ASSERT_EQ(Run(args), kExitRows) << err_.str();
  ASSERT_TRUE(std::filesystem::exists(dir_.Path() / "c.csv.changes.csv"));

  KillAtRequest(
      args, HttpSite(), [](const TRecordedRequest& r) { return r.Target.find("/dtl/") != r.Target.npos; }, 1);
  EXPECT_EQ(Output("c.prev.csv"), whole);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "c.csv.changes.csv"));
  EXPECT_NE(Output("c.csv"), whole);

  ASSERT_EQ(Run(args), kExitRows) << err_.str();
  EXPECT_EQ(err_.str().find("続きがあります"), std::string::npos) << err_.str();  // nothing to go on with
  EXPECT_EQ(out_.str(), OutPath("c.csv") + "\n3 件\n前回から変更はありません\n");
  EXPECT_EQ(Output("c.prev.csv"), whole);
  EXPECT_EQ(Output("c.csv"), whole);
}

// Ctrl-C while the change report is written (every item read, the file
// whole) stops nothing: the report is finished, the summary printed, and
// the exit status is that of a whole job.
TEST_F(CliTest, AStopWhileTheReportIsWrittenLeavesAWholeJob) {
  ServeCenters();
  const std::vector<std::string> args = {"fetch",    "centers", "--pref", "東京都", "--area",
                                         "千代田区", "--area",  "中央区", "-o",     OutPath("c.csv")};
  ASSERT_EQ(Run(args), kExitRows) << err_.str();
  // A large previous result, so that its report takes a while to write.
  const std::string result = Output("c.csv");
  const std::size_t firstRow = result.find("\r\n") + 2;
  const std::string row = result.substr(firstRow, result.find("\r\n", firstRow) + 2 - firstRow);
  std::string previous = result.substr(0, firstRow);
  constexpr int kPreviousRows = 100000;
  for (int i = 0; i < kPreviousRows; ++i) {
    std::string other = row;
    other.replace(1, 6, std::to_string(900000 + i));
    previous += other;
  }
  std::ofstream(dir_.Path() / "c.csv", std::ios::binary | std::ios::trunc) << previous;

  std::atomic<bool> stop{false};
  std::atomic<bool> seenWriting{false};
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done && !stop) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("c.csv.changes.csv.", 0) == 0 && name.size() > 8 && name.substr(name.size() - 8) == ".partial") {
          seenWriting = true;
          stop = true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  hooks_.StopRequested = &stop;
  const int status = Run(args);
  done = true;
  watcher.join();
  hooks_.StopRequested = nullptr;
  ASSERT_TRUE(seenWriting) << "the report was written before the test could stop the job";
  EXPECT_EQ(status, kExitRows) << err_.str();
  EXPECT_EQ(out_.str(),
            OutPath("c.csv") + "\n3 件\n前回から 追加 3件・削除 " + std::to_string(kPreviousRows) + "件・変更 0件\n");
  EXPECT_EQ(err_.str().find("中断"), std::string::npos) << err_.str();
  const std::string report = Output("c.csv.changes.csv");
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1 + 3 + kPreviousRows);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "c.csv.resume"));
}

#if !defined(_WIN32)
// Whatever goes wrong where no message was foreseen ends with the reason
// and status 4, never an abort: here a folder that is gone under the
// command, for a relative --dir.
TEST_F(CliTest, AnUnforeseenFailureEndsWithTheReason) {
  const std::filesystem::path gone = dir_.Path() / "gone";
  TChildProcess cli("/bin/sh",
                    {"-c", "mkdir \"$1\" && cd \"$1\" && rmdir \"$1\" && exec \"$2\" --dir relative list", "sh",
                     PathToUtf8(gone), PathToUtf8(kProgram)},
                    dir_.Path() / "gone.log");
  ASSERT_TRUE(cli.Started());
  EXPECT_EQ(cli.Wait(), kExitRefused);
  EXPECT_EQ(Output("gone.log").rfind("minaseru-cli: 処理を続けられませんでした: ", 0), 0u) << Output("gone.log");
}
#endif

TEST_F(CliTest, WithoutResumeAKilledJobStartsAfresh) {
  ServeCenters();
  const std::vector<std::string> args = {"fetch",    "centers", "--pref", "東京都", "--area",
                                         "千代田区", "--area",  "中央区", "-o",     OutPath("c.csv")};
  KillWhenItemTwoStarts(args, HttpSite(),
                        [](const TRecordedRequest& r) { return r.Target.rfind("/p/yamato01/search.htm", 0) == 0; });
  HttpSite().ClearRequests();
  EXPECT_EQ(Run(args), kExitRows);
  EXPECT_NE(err_.str().find("続きから取得するには --resume を付けてください"), std::string::npos) << err_.str();
  EXPECT_EQ(Output("c.csv"),
            WithHost(ReadFileBytes(TestDataPath("yamato-centers/golden-two-cities.csv")), HttpSite().HostPort()));
  EXPECT_EQ(HttpSite().Requests().front().Target, "/p/yamato01/search.htm?&type=AddrL&adcd=13101");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "c.csv.resume"));
}

TEST_F(CliTest, CheckPassesEveryKindOnTheFixturePages) {
  ServeCenters();
  ServeBranches();
  ServeAreaStores();
  ASSERT_EQ(Run({"check"}), kExitRows) << out_.str() << err_.str();
  const std::string report = out_.str();
  for (const char* line : {
           "== centers（ヤマト 宅急便センター）: 東京都千代田区\n",
           "/p/yamato01/"
           "nlist.htm?radius=50000&lat=35.694003&lon=139.753595&adcd=13101&pos=1&jkn=COL_01%3A1（一覧ページ）\n"
           "  目印あり: kyotenListPage、/yamato01/dtl/、kyotenListData\n",
           // Labels are found in each page's encoding: EUC-JP, CP932 (a half-width dot), UTF-8.
           "/p/yamato01/dtl/01A001/（詳細ページ）\n  目印あり: icon_id=YTC、営業所名、営業所コード、住所、営業時間、"
           "当日発送締切時間(営業所持込限定)、サービス、連絡先名称、TEL、FAX、電話受付時間\n",
           "== area-stores（ヤマト エリア別直営店一覧）: 東京都千代田区 丸の内１丁目\n",
           "  目印あり: "
           "searchInfo、driverTell01、宅急便センター名、宅急便センターコード、住所、icon_parking.gif、平日、"
           "icon_24h.gif、土曜、日･祝\n  目印なし（なくてもよいもの）: <fo\n",
           "== branches（佐川急便 営業所）: 東京都千代田区\n",
           "POST /branch_search/（検索結果）\n  目印あり: id\"、name、addr\n",
           "/branch_search/locate/?kyoten_id=0313（営業所ページ）\n  目印あり: "
           "name=\"name\"、name=\"lat\"、name=\"lon\"、"
           "営業所種類、住所、お問い合わせ電話番号\n",
       }) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  std::size_t passed = 0;
  for (std::size_t at = report.find("結果: 合格\n"); at != std::string::npos;
       at = report.find("結果: 合格\n", at + 1)) {
    ++passed;
  }
  EXPECT_EQ(passed, 3u) << report;
}

// The list page's URL is made of a link on the search page: escape
// sequences a page puts there reach the terminal written out, not acted on.
TEST_F(CliTest, CheckWritesOutTheControlCharactersOfAPage) {
  ServeCenters();
  std::string search = ReadFileBytes(TestDataPath("yamato-centers/search-13101.html"));
  search.replace(search.find("&pos=1"), 6, "&pos=1\x1b]0;owned\x07\x1b[2J");
  HttpSite().SetPage("/p/yamato01/search.htm?&type=AddrL&adcd=13101", Utf8ToCharset(search, "EUC-JP-MS"));
  Run({"check", "centers"});
  const std::string report = out_.str();
  EXPECT_NE(report.find("&pos=1\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << report;
  EXPECT_EQ(report.find_first_of("\x1b\x07"), std::string::npos) << report;
  for (const auto& [target, bytes] : TwoCityCenterPages()) HttpSite().SetPage(target, bytes);
}

// One mark renamed on one page of the fixtures: the check of that kind
// fails and names it, whether rows still come out or not.
TEST_F(CliTest, CheckNamesAMarkThatWasRenamed) {
  ServeCenters();
  ServeBranches();
  ServeAreaStores();
  struct TCase {
    const char* Kind;
    TTestSite& Site;
    std::vector<std::pair<std::string, const char*>> Pages;  // target, fixture
    const char* Charset;
    const char* From;
    const char* To;
    const char* Verdict;
  };
  const TCase cases[] = {
      {"centers",
       HttpSite(),
       {{"/p/yamato01/nlist.htm?radius=50000&lat=35.694003&lon=139.753595&adcd=13101&pos=1&jkn=COL_01%3A1",
         "yamato-centers/list-13101.html"}},
       "EUC-JP-MS",
       "kyotenListPage",
       "kyotenPager",
       "結果: 不合格（見つからない目印 kyotenListPage、行がありません）"},
      {"area-stores",
       HttpSite(),
       {{"/sneko2/AddressListSearch?ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=001",
         "yamato-area-stores/result-marunouchi.html"}},
       "CP932",
       "driverTell01",
       "driverTel",
       "結果: 不合格（見つからない目印 driverTell01）"},
      {"branches",
       HttpsSite(),
       {{"/branch_search/locate/?kyoten_id=0311", "sagawa-branches/branch-0311.html"},
        {"/branch_search/locate/?kyoten_id=0313", "sagawa-branches/branch-0313.html"}},
       nullptr,
       "name=\"lat\"",
       "name=\"latitude\"",
       "結果: 不合格（見つからない目印 name=\"lat\"）"},
  };
  const auto serve = [](const TCase& c, const std::string& target, const std::string& page) {
    c.Site.SetPage(target, c.Charset != nullptr ? Utf8ToCharset(page, c.Charset) : page);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    for (const auto& [target, fixture] : c.Pages) {
      std::string renamed = ReadFileBytes(TestDataPath(fixture));
      renamed.replace(renamed.find(c.From), std::string(c.From).size(), c.To);
      serve(c, target, renamed);
    }
    EXPECT_EQ(Run({"check", c.Kind}), kExitNothingFound) << out_.str() << err_.str();
    EXPECT_NE(out_.str().find(std::string(c.Verdict) + "\n"), std::string::npos) << out_.str();
    for (const auto& [target, fixture] : c.Pages) serve(c, target, ReadFileBytes(TestDataPath(fixture)));
  }
}

TEST_F(CliTest, CheckExitStatusForAnUnreachableSiteAndRefusals) {
  WriteSiteIni("YamatoSearchHost=127.0.0.1:" + std::to_string(ClosedPort()) +
               "\nYamatoListHost=127.0.0.1:" + std::to_string(ClosedPort()) + "\nPauseMs=0\n");
  EXPECT_EQ(Run({"check", "centers"}), kExitSiteUnreachable) << out_.str() << err_.str();
  EXPECT_NE(out_.str().find(std::string("結果: ") + kMsgSiteUnreachable), std::string::npos) << out_.str();

  HttpSite().ClearRequests();
  // A host a kind needs is named before anything is downloaded.
  EXPECT_EQ(Run({"check", "centers", "branches"}), kExitRefused);
  EXPECT_NE(err_.str().find(SiteHostMissingMessage("SagawaHost")), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str(), "");

  WriteTestSiteIni(0);
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    int hour;
    std::string message;
  };
  const TCase cases[] = {
      {"an unknown kind", {"check", "stores"}, 12, "centers, area-stores, branches"},
      {"area stores in the site's maintenance hours", {"check", "area-stores"}, 1, kMsgMaintenanceHours},
      {"options of fetch", {"check", "--all"}, 12, "usage:"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    hour_ = c.hour;
    EXPECT_EQ(Run(c.args), kExitRefused);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_TRUE(HttpSite().Requests().empty());
}

// The first ten cities' pages arrive but show none of the reader's marks:
// the warning comes at once, between the tenth and the eleventh item, and
// the job goes on to its end.
TEST_F(CliTest, AJobOverChangedPagesWarnsAtOnceAndGoesOn) {
  ASSERT_EQ(Run({"list", "--pref", "東京都"}), kExitRows);
  std::istringstream cities(out_.str());
  std::vector<std::string> names;
  for (std::string name; std::getline(cities, name);) names.push_back(name);
  ASSERT_GT(names.size(), 10u);
  HttpSite().SetPage("/p/yamato01/search.htm?&type=AddrL&adcd=13101",
                     "<html>\n<a href=\"/p/yamato01/map.htm?adcd=13101\">map</a>\n</html>\n");

  EXPECT_EQ(Run({"fetch", "centers", "--pref", "東京都", "--all", "-o", OutPath("c.csv")}), kExitNothingFound);
  const std::string total = std::to_string(names.size());
  const std::string notice =
      "サイトのページの形式が変わった可能性があります（宅急便センターの検索）。ログに詳細があります。\n";
  const std::string err = err_.str();
  EXPECT_NE(
      err.find("[10/" + total + "] 東京都" + names[9] + "\n" + notice + "[11/" + total + "] 東京都" + names[10] + "\n"),
      std::string::npos)
      << err;
  EXPECT_EQ(err.find(notice), err.rfind(notice)) << err;
  EXPECT_NE(err.find("[" + total + "/" + total + "]"), std::string::npos) << err;
  const std::string log = ReadFileBytes(dir_.Path() / "c.csv.log");
  EXPECT_NE(log.find("お知らせ: " + notice), std::string::npos) << log;
  EXPECT_NE(log.find("見つからない目印: nmap.htm?、kyotenListPage、/yamato01/dtl/\n"), std::string::npos) << log;
}

}  // namespace

namespace {

// One job per file: a file another job writes is refused before anything
// of that job's is touched; and no name the job writes follows a link.
TEST_F(CliTest, AJobNeverWritesAnotherJobsFileOrThroughALink) {
  ServeCenters();
  const std::vector<std::string> fetch = {"fetch",  "centers",  "--pref", "東京都",
                                          "--area", "千代田区", "--area", "中央区"};
  const auto fetchInto = [&](const std::string& name) {
    std::vector<std::string> args = fetch;
    args.insert(args.end(), {"-o", OutPath(name)});
    return Run(args);
  };
  const std::string golden =
      WithHost(ReadFileBytes(TestDataPath("yamato-centers/golden-two-cities.csv")), HttpSite().HostPort());

  {
    // Another job's claim, as a job in another window or process holds it.
    std::ofstream(dir_.Path() / "c.csv", std::ios::binary) << "A's rows";
    TJobLog other(dir_.Path() / "c.csv");
    ASSERT_EQ(other.Claim(), TLockedFile::TResult::Locked);
    EXPECT_EQ(fetchInto("c.csv"), kExitRefused);
    EXPECT_NE(err_.str().find("別の取得処理が書き込んでいます"), std::string::npos) << err_.str();
    EXPECT_EQ(Output("c.csv"), "A's rows");
  }
  EXPECT_EQ(fetchInto("c.csv"), kExitRows) << err_.str();
  EXPECT_EQ(Output("c.csv"), golden);

  if (kWindows) return;  // links need rights there that a user seldom has
  const std::filesystem::path target = dir_.Path() / "target.txt";
  const struct {
    const char* name;
    std::string link;  // made to point at target
    bool dangling;     // target missing
    int status;
  } cases[] = {
      {"the output a link to a file", "l.csv", false, kExitRefused},
      {"the output a dangling link", "l.csv", true, kExitRefused},
      {"the log a link", "l.csv.log", false, kExitRefused},
      // The checkpoint's new file has a name of its own: a link planted at
      // the first one is passed by.
      {"the checkpoint's new file a link", "l.csv.resume." + std::to_string(CurrentProcessId()) + "-1.partial", false,
       kExitRows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"l.csv", "l.csv.log"}) std::filesystem::remove(dir_.Path() / name);
    std::filesystem::remove(target);
    if (!c.dangling) std::ofstream(target, std::ios::binary) << "keep";
    std::filesystem::create_symlink(target, dir_.Path() / c.link);
    EXPECT_EQ(fetchInto("l.csv"), c.status) << err_.str();
    EXPECT_EQ(std::filesystem::exists(target), !c.dangling);
    if (!c.dangling) {
      EXPECT_EQ(ReadFileBytes(target), "keep");
    }
    if (c.status == kExitRows) {
      EXPECT_EQ(Output("l.csv"), golden);
    }
    std::filesystem::remove(dir_.Path() / c.link);
  }
}

}  // namespace
