#include "testsite/DemoSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "areadb/AreaDb.h"
#include "areadb/Maintenance.h"
#include "common/AppDir.h"
#include "common/SiteSettings.h"
#include "tests/support/AreaDbFixture.h"
#include "tests/support/Csv.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJob.h"
#include "tests/support/TestSites.h"
#include "worker/job/FetchJob.h"

namespace {

const char* const kWards[] = {"千代田区", "中央区", "港区"};

// The work list the area database gives for the three wards.
TStringList WardEntries() {
  return {Sjis("東京都,千代田区,13101,35.69388889,139.7536111"), Sjis("東京都,中央区,13102,35.67055556,139.7719444"),
          Sjis("東京都,港区,13103,35.65805556,139.7516667")};
}

// A maintenance host that shows nothing.
class TQuietHost : public TMaintenanceHost {
 public:
  void ProgressRange(int) override {}
  int ProgressStep() override { return 0; }
  void ProgressReset() override {}
  void Status(const std::string&) override {}
  void Done() override {}
  void Rejected(const std::string& statement) override { ADD_FAILURE() << statement; }
  int CurrentHour() override { return 12; }
};

// Runs the real scrapers against the demo pages, so a demo page that has
// drifted from the shape they read shows up as a missing row or column.
class DemoSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(dir_.Path());
    TSiteSettings site;
    site.YamatoSearchHost = HttpSite().HostPort();
    site.YamatoListHost = HttpSite().HostPort();
    site.YamatoAddressHost = HttpSite().HostPort();
    site.SagawaHost = HttpsSite().HostPort();
    site.CaFile = HttpsCertificateFile();
    site.PauseMs = 0;
    TestSite() = site;
    HttpSite().ClearRequests();
    HttpsSite().ClearRequests();
    AddDemoSite(HttpSite(), HttpsSite());
  }
  void TearDown() override {
    HttpSite().ClearPages();
    HttpsSite().ClearPages();
    TestSite() = TSiteSettings{};
  }

  // Runs one job and returns its rows (UTF-8).
  std::vector<std::vector<std::string>> Run(ListingKind kind, TStringList entries) {
    host_.Kind = kind;
    host_.Entries = std::move(entries);
    host_.OutputPath = dir_.Path() / "demo.csv";
    RunJob(host_);
    return CsvRowsUtf8(ReadFileBytes(host_.OutputPath));
  }

  // Checks the row has a value in each of the columns.
  static void ExpectFilled(const std::vector<std::string>& row, std::initializer_list<int> columns) {
    for (int column : columns) {
      EXPECT_FALSE(row.at(column).empty()) << "column " << column << " of " << row.at(0);
    }
  }

  // How many rows have an address (column) in each ward.
  static std::map<std::string, int> RowsPerWard(const std::vector<std::vector<std::string>>& rows, int column) {
    std::map<std::string, int> counts;
    for (const auto& row : rows) {
      for (const char* ward : kWards) {
        if (row.at(column).find(std::string("東京都") + ward) == 0) ++counts[ward];
      }
    }
    return counts;
  }

  TTempDir dir_;
  TTestJob host_;
};

TEST_F(DemoSiteTest, CentersOfAllWardsWithTheSharedCenterOnce) {
  const auto rows = Run(ListingKind::YamatoCenters, WardEntries());
  EXPECT_EQ(host_.JobResult, TJobResult::Rows);
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 16u);
    ids.push_back(row[0]);
    ExpectFilled(row, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  }
  // DM9001 is listed without an address on two wards; DM2002 is listed on
  // 港区 too, with its 中央区 address.
  EXPECT_EQ(ids, (std::vector<std::string>{"DM1001", "DM1002", "DM9001", "DM2001", "DM2002", "DM3001", "DM3002"}));
  EXPECT_EQ(RowsPerWard(rows, 5), (std::map<std::string, int>{{"千代田区", 2}, {"中央区", 3}, {"港区", 2}}));
}

TEST_F(DemoSiteTest, EveryLocalityGivesOneAreaStoreRow) {
  const auto& localities = DemoLocalities();
  TStringList entries;
  std::size_t throughForm = 0;
  for (const TDemoLocality& locality : localities) {
    ASSERT_EQ(locality.AreaId, 13);
    ASSERT_GE(locality.CityId, 1);
    ASSERT_LE(locality.CityId, 3);
    const std::string ward = kWards[locality.CityId - 1];
    entries.push_back(Sjis(("東京都," + ward + "," + locality.LocalName + "," + locality.LocalValue).c_str()));
    if (locality.LocalValue.rfind("ACTID=", 0) == 0) ++throughForm;
  }
  ASSERT_GE(throughForm, 1u);
  ASSERT_LT(throughForm, localities.size());

  const auto rows = Run(ListingKind::YamatoAreaStores, entries);
  EXPECT_EQ(host_.JobResult, TJobResult::Rows);
  EXPECT_TRUE(host_.Notices.empty());
  // One form page more for each locality that goes through one.
  EXPECT_EQ(HttpSite().Targets().size(), localities.size() + throughForm);
  ASSERT_EQ(rows.size(), localities.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TDemoLocality& locality = localities[i];
    ASSERT_EQ(rows[i].size(), 16u);
    EXPECT_EQ(rows[i][1], locality.LocalName);
    // The result page found is the locality's own.
    EXPECT_EQ(rows[i][0], "東京都" + std::string(kWards[locality.CityId - 1]) + locality.LocalName);
    ExpectFilled(rows[i], {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 15});
  }
  EXPECT_EQ(RowsPerWard(rows, 0), (std::map<std::string, int>{{"千代田区", 3}, {"中央区", 2}, {"港区", 2}}));
}

// The demo's address-list pages (prefecture, wards, towns) give the demo's
// localities when the program fetches those of its wards, as run-demo.sh has
// it do on a delivered database: no CityValue, no locality.
TEST_F(DemoSiteTest, TheAddressListPagesGiveTheDemoLocalities) {
  TAreaDb db(dir_.Path() / "db" / "msr_data.db", TAreaDb::TOpen::Create);
  CreateAreaSchema(db);
  InsertPrefectures(db);
  db.Execute(
      "INSERT INTO T02_CITY (AreaID, CityID, CityName) VALUES (13, 1, '千代田区'), (13, 2, '中央区'), (13, 3, '港区'),"
      " (13, 4, '新宿区');");
  TQuietHost host;
  const TLocalityFetch fetch =
      UpdateCityLocalities(db, TestSite(), host, {{13, 1, "千代田区"}, {13, 2, "中央区"}, {13, 3, "港区"}});
  ASSERT_EQ(fetch.Result, TMaintenanceResult::Done) << fetch.Error;

  std::vector<TDemoLocality> stored;
  TSqlStatement rows(db, "SELECT AreaID, CityID, LocalName, LocalValue FROM T03_LOCAL ORDER BY ID");
  while (rows.Step()) {
    stored.push_back(
        {std::stoi(rows.ColumnUtf8(0)), std::stoi(rows.ColumnUtf8(1)), rows.ColumnUtf8(2), rows.ColumnUtf8(3)});
  }
  const auto& expected = DemoLocalities();
  ASSERT_EQ(stored.size(), expected.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(expected[i].LocalName);
    EXPECT_EQ(stored[i].CityId, expected[i].CityId);
    EXPECT_EQ(stored[i].LocalName, expected[i].LocalName);
    EXPECT_EQ(stored[i].LocalValue, expected[i].LocalValue);
  }
}

TEST_F(DemoSiteTest, BranchesOfAllWards) {
  const auto rows = Run(ListingKind::SagawaBranches, WardEntries());
  EXPECT_EQ(host_.JobResult, TJobResult::Rows);
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 18u);
    ids.push_back(row[0]);
    ExpectFilled(row, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    EXPECT_EQ(row[3], row[0]);
  }
  // 中央区's answer names 9101 too, with its 千代田区 address.
  EXPECT_EQ(ids, (std::vector<std::string>{"9101", "9102", "9201", "9202", "9301", "9302", "9303"}));
  EXPECT_EQ(RowsPerWard(rows, 6), (std::map<std::string, int>{{"千代田区", 2}, {"中央区", 2}, {"港区", 3}}));
}

}  // namespace
