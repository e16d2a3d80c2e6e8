#include "areadb/Maintenance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/support/AreaDbFixture.h"
#include "common/AppDir.h"
#include "common/SiteSettings.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSites.h"

namespace {

const std::string kPath = "/sneko2/AddressListSearch?";

// Records what a command reports.
class TRecordingHost : public TMaintenanceHost {
 public:
  void ProgressRange(int maximum) override {
    Maximum = maximum;
    Position = 0;
  }
  int ProgressStep() override { return ++Position; }
  void ProgressReset() override { Position = 0; }
  void Status(const std::string& text) override { Statuses.push_back(text); }
  void Done() override { ++DoneCount; }
  void Rejected(const std::string& statement) override { RejectedStatements.push_back(statement); }
  void ProcessPendingEvents() override { ++EventRounds; }

  int Maximum = -1;
  int EventRounds = 0;
  int Position = 0;
  int DoneCount = 0;
  std::vector<std::string> Statuses;
  std::vector<std::string> RejectedStatements;
};

// An area database with the 47 prefectures, three cities of 東京都 (with
// codes and positions) and one locality, and a site whose pages the tests set.
class MaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(dir_.Path());
    db_ = std::make_unique<TAreaDb>(dir_.Path() / "db" / "msr_data.db", TAreaDb::TOpen::Create);
    CreateAreaSchema(*db_);
    InsertPrefectures(*db_);
    db_->Execute(
        "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityValue, CityCode, CityLat, CityLon) VALUES"
        " (13, 1, '千代田区', 'city=13101', '13101', '35.69', '139.75'),"
        " (13, 2, '中央区', '', '13102', '35.67', '139.77'),"
        " (13, 3, '台東区', 'city=13106', '13106', '35.71', '139.78');"
        "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (13, 1, '旧町', 'old');");
    TSiteSettings site;
    site.YamatoAddressHost = HttpSite().HostPort();
    site.PauseMs = 0;
    SetCurrentSiteSettings(site);
    HttpSite().ClearPages();
    HttpSite().ClearRequests();
  }
  void TearDown() override { SetCurrentSiteSettings(TSiteSettings{}); }

  static void Serve(const std::string& query, const std::string& utf8) {
    HttpSite().SetPage(kPath + query, Utf8ToCharset(utf8, "CP932"));
  }

  // The rows of a query of `columns` columns, as UTF-8 text.
  std::vector<std::vector<std::string>> Rows(int columns, const char* sql) {
    std::vector<std::vector<std::string>> rows;
    TSqlStatement query(*db_, sql);
    while (query.Step()) {
      std::vector<std::string> row;
      for (int c = 0; c < columns; ++c) row.push_back(query.ColumnUtf8(c));
      rows.push_back(row);
    }
    return rows;
  }

  TTempDir dir_;
  std::unique_ptr<TAreaDb> db_;
  TRecordingHost host_;
  std::string error_;
};

using TRows = std::vector<std::vector<std::string>>;

TEST_F(MaintenanceTest, UpdateCitiesNumbersEachPrefecturesLinksInPageOrder) {
  Serve("ACTID=JSP_SNAL0000&KEN=13&SHF=1",
        "<table>\n"
        "<td><a href=\"/sneko2/AddressListSearch?ACTID=JSP_SNAL0010&KEN=13&SIK=13101\">千代田区</a></td>\n"
        "<td class=\"x\">no link here</td>\n"
        "  <td><a href=\"/sneko2/AddressListSearch?ACTID=JSP_SNAL0010&KEN=13&SIK=13199\">新しい区</a></td>\n"
        "<td><a href=/sneko2/AddressListSearch>台東区</a></td>\n"
        "<td><a href=\"/sneko2/AddressListSearch?ACTID=X&SIK=1>O'Hara村</a></td>\n"
        "</table>\n");
  Serve("ACTID=JSP_SNAL0000&KEN=1&SHF=1",
        "<td><a href=\"/sneko2/AddressListSearch?KEN=1&SIK=01101\">札幌市中央区</a></td>\n"
        "<td><a href=\"/sneko2/AddressListSearch?KEN=1&SIK=01102\">札幌市北区</a></td>\n");
  ASSERT_EQ(UpdateCities(*db_, host_, error_), TMaintenanceResult::Done) << error_;

  EXPECT_EQ(Rows(7, "SELECT AreaID, CityID, CityName, CityValue, CityCode, CityLat, CityLon FROM T02_CITY "
                 "ORDER BY AreaID, CityID"),
            (TRows{{"1", "1", "札幌市中央区", "KEN=1&SIK=01101", "", "", ""},
                   {"1", "2", "札幌市北区", "KEN=1&SIK=01102", "", "", ""},
                   // A city still listed keeps its code and position.
                   {"13", "1", "千代田区", "ACTID=JSP_SNAL0010&KEN=13&SIK=13101", "13101", "35.69", "139.75"},
                   {"13", "2", "新しい区", "ACTID=JSP_SNAL0010&KEN=13&SIK=13199", "", "", ""},
                   // No "?" and no closing quote give an empty query; a quote in a name is kept.
                   {"13", "3", "台東区", "", "13106", "35.71", "139.78"},
                   {"13", "4", "O'Hara村", "", "", "", ""}}));
  EXPECT_EQ(Rows(1, "SELECT LocalName FROM T03_LOCAL"), (TRows{{"旧町"}}));  // untouched
  EXPECT_EQ(host_.Maximum, 47);
  EXPECT_EQ(host_.Statuses.front(), "ホームページ接続中...");
  EXPECT_EQ(host_.Statuses[1], "取得情報 1件/47件 処理中...");
  EXPECT_EQ(host_.Statuses[47], "取得情報 47件/47件 処理中...");
  EXPECT_EQ(host_.Statuses.back(), "");
  EXPECT_EQ(host_.DoneCount, 1);
  EXPECT_EQ(host_.Position, 0);
}

TEST_F(MaintenanceTest, UpdateLocalitiesFollowsTownsAndTheirLocalities) {
  Serve("city=13101",
        "<p><a href=\"/sneko2/AddressListSearch?ACTID=T&TOWN=aoba&SIK_KN=%90%C2\">青葉町</a></p>\n"
        "<p>no link</p>\n"
        "<p><a href=\"/sneko2/AddressListSearch?ACTID=T&TOWN=sakura&SIK_KN=%8D%F7&M=1\">桜町</a></p>\n");
  Serve("city=13106", "<p><a href=\"/sneko2/AddressListSearch?ACTID=T&TOWN=midori\">緑町</a></p>\n");
  Serve("ACTID=T&TOWN=aoba&SIK_KN=%90%C2",
        "<a href=\"/sneko2/AddressListSearch?ACTID=L&MACHI=1\">1丁目</a>\n"
        "<a href=\"/sneko2/AddressListSearch?ACTID=L&MACHI=2\">2丁目</a>\n");
  Serve("ACTID=T&TOWN=sakura&SIK_KN=%8D%F7&M=1", "<p>one town</p>\n");
  Serve("ACTID=T&TOWN=midori", "<p>one town</p>\n");
  ASSERT_EQ(UpdateLocalities(*db_, host_, error_), TMaintenanceResult::Done) << error_;

  EXPECT_EQ(Rows(4, "SELECT AreaID, CityID, LocalName, LocalValue FROM T03_LOCAL ORDER BY ID"),
            (TRows{{"13", "1", "青葉町1丁目", "ACTID=L&MACHI=1"},
                   {"13", "1", "青葉町2丁目", "ACTID=L&MACHI=2"},
                   {"13", "1", "桜町", "&SIK_KN=%8D%F7&M=1"},
                   {"13", "3", "緑町", "ACTID=T&TOWN=midori"}}));
  // 中央区 has no query: it is skipped without a request but counted.
  for (const std::string& target : HttpSite().Targets()) EXPECT_EQ(target.find("?&"), std::string::npos);
  EXPECT_EQ(host_.Maximum, 3);
  EXPECT_EQ(host_.Statuses[2], "取得情報 2件/3件 処理中...");
  EXPECT_EQ(host_.DoneCount, 1);
}

TEST_F(MaintenanceTest, TheWindowKeepsHandlingEventsWhileACommandWaits) {
  TSiteSettings site = CurrentSiteSettings();
  site.PauseMs = 300;
  SetCurrentSiteSettings(site);
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?ACTID=T&TOWN=aoba\">青葉町</a></p>\n");
  Serve("city=13106", "<p><a href=\"/sneko2/AddressListSearch?ACTID=T&TOWN=midori\">緑町</a></p>\n");
  Serve("ACTID=T&TOWN=aoba", "<p>one town</p>\n");
  Serve("ACTID=T&TOWN=midori", "<p>one town</p>\n");
  ASSERT_EQ(UpdateLocalities(*db_, host_, error_), TMaintenanceResult::Done) << error_;
  // Four pages, each followed by a pause of 300 ms, in which the window
  // gets its turn every 20 ms or so, not once per page.
  EXPECT_GE(host_.EventRounds, 4 * 5);
}

TEST_F(MaintenanceTest, ARejectedInsertIsReportedAndTheCommandGoesOn) {
  db_->Execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON T03_LOCAL WHEN NEW.LocalName = '桜町' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Serve("city=13101",
        "<p><a href=\"/sneko2/AddressListSearch?TOWN=sakura\">桜町</a></p>\n"
        "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");
  ASSERT_EQ(UpdateLocalities(*db_, host_, error_), TMaintenanceResult::Done) << error_;
  ASSERT_EQ(host_.RejectedStatements.size(), 1u);
  EXPECT_NE(host_.RejectedStatements[0].find("(13, 1, '桜町', 'TOWN=sakura')"), std::string::npos)
      << host_.RejectedStatements[0];
  EXPECT_EQ(Rows(1, "SELECT LocalName FROM T03_LOCAL"), (TRows{{"青葉町"}}));
}

TEST_F(MaintenanceTest, AnUnreachableSiteOrAStopLeavesTheTablesAsTheyWere) {
  const TRows cities = Rows(5, "SELECT AreaID, CityID, CityName, CityValue, CityCode FROM T02_CITY ORDER BY CityID");
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");

  std::atomic<bool> stop{true};
  host_.StopFlag = &stop;
  EXPECT_EQ(UpdateLocalities(*db_, host_, error_), TMaintenanceResult::Stopped);
  host_.StopFlag = nullptr;

  TSiteSettings site = CurrentSiteSettings();
  site.YamatoAddressHost = "127.0.0.1:" + std::to_string(ClosedPort());
  SetCurrentSiteSettings(site);
  EXPECT_EQ(UpdateLocalities(*db_, host_, error_), TMaintenanceResult::SiteUnreachable);
  EXPECT_EQ(UpdateCities(*db_, host_, error_), TMaintenanceResult::SiteUnreachable);

  EXPECT_EQ(Rows(2, "SELECT LocalName, LocalValue FROM T03_LOCAL"), (TRows{{"旧町", "old"}}));
  EXPECT_EQ(Rows(5, "SELECT AreaID, CityID, CityName, CityValue, CityCode FROM T02_CITY ORDER BY CityID"), cities);
  EXPECT_EQ(host_.DoneCount, 0);
}

TEST_F(MaintenanceTest, LoadCityCodesUsesWellFormedLinesOnly) {
  std::ofstream(dir_.Path() / "db" / "siku.txt", std::ios::binary)
      << Sjis("13,千代田区,99101\r\n"
              "\"13\",\"中央区\",\"99102\"\r\n"
              "13, 台東区,99106\r\n"
              "13,台東区,99106,x\r\n"
              "x,台東区,99107\r\n"
              "13 ,台東区,99108\r\n"
              "13.0,台東区,99109\r\n"
              "  13,台東区\r\n");
  ASSERT_EQ(LoadCityCodes(*db_, host_, error_), TMaintenanceResult::Done) << error_;
  EXPECT_EQ(Rows(2, "SELECT CityName, CityCode FROM T02_CITY ORDER BY CityID"),
            (TRows{{"千代田区", "99101"}, {"中央区", "99102"}, {"台東区", "13106"}}));
  EXPECT_EQ(host_.Maximum, 8);
  EXPECT_EQ(host_.Position, 8);  // the bar stays full
  EXPECT_EQ(host_.Statuses.back(), "取得情報 8件/8件 処理中...");
  EXPECT_EQ(host_.DoneCount, 0);  // no "終了" for this command

  std::filesystem::remove(dir_.Path() / "db" / "siku.txt");
  EXPECT_EQ(LoadCityCodes(*db_, host_, error_), TMaintenanceResult::Failed);
}

TEST_F(MaintenanceTest, ACommandIsRefusedWhileAnotherHoldsTheDatabase) {
  TAreaDb other(dir_.Path() / "db" / "msr_data.db");
  EXPECT_FALSE(AreaDbBusy(*db_));
  ASSERT_TRUE(other.TryBeginWrite());
  EXPECT_TRUE(AreaDbBusy(*db_));
  EXPECT_EQ(UpdateCities(*db_, host_, error_), TMaintenanceResult::Busy);
  other.Execute("ROLLBACK");
  EXPECT_FALSE(AreaDbBusy(*db_));
}

}  // namespace
