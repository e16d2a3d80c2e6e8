/*
 * Checks the maintenance commands against a test HTTP site: UpdateCities (AR1) rebuilds T02_CITY
 * from each prefecture's page, UpdateLocalities (AR2) rebuilds T03_LOCAL by following each city's
 * query to its town pages and their 丁目 links, UpdateCityLocalities fetches again the localities of
 * chosen cities, and LoadCityCodes (AR3) sets city codes from siku.txt. Each command reports
 * through a TMaintenanceHost; TRecordingHost records progress, statuses, refused statements and
 * Done calls, and supplies the hour and a hook run inside the command. The fixture serves CP932
 * pages through the shared HttpSite and dumps both tables, so tests can show that failed, stopped,
 * busy or refused runs leave them unchanged.
 */
#include "areadb/Maintenance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "areadb/AreaList.h"
#include "common/AppDir.h"
#include "common/MaintenanceHours.h"
#include "common/SiteSettings.h"
#include "tests/support/AreaDbFixture.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSites.h"

namespace {

// Every served page sits under this path; Serve appends the query, so the test site matches a
// request by path and query together.
const std::string kPath = "/sneko2/AddressListSearch?";

// Records what a command reports.
class TRecordingHost : public TMaintenanceHost {
 public:
  // Each new range restarts Position, so Position counts steps within the latest range; Maximum
  // stays -1 if no range was ever set.
  void ProgressRange(int maximum) override {
    Maximum = maximum;
    Position = 0;
  }
  int ProgressStep() override { return ++Position; }
  // Position left at 0 after a command shows it reset the bar; LoadCityCodes leaves it at its last
  // step.
  void ProgressReset() override { Position = 0; }
  // OnStatus runs after the status is stored, while the command is still in progress, so a test
  // can inspect the database mid-transaction or raise the stop flag at a chosen step.
  void Status(const std::string& text) override {
    Statuses.push_back(text);
    if (OnStatus) OnStatus();
  }
  void Done() override { ++DoneCount; }
  // Collects the text of each statement the database refused, which a command reports and then
  // continues past.
  void Rejected(const std::string& statement) override { RejectedStatements.push_back(statement); }
  // Counted so a test can see that waits between pages keep handing control back.
  void ProcessPendingEvents() override { ++EventRounds; }
  // Hour defaults to 12; tests set 2 or 3 to fall inside the site's maintenance hours.
  int CurrentHour() override { return Hour; }

  int Hour = 12;
  std::function<void()> OnStatus;  // runs after each status, inside the command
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
  // SetAppDir points the application directory at the temporary one, where LoadCityCodes reads
  // db/siku.txt. 中央区 has an empty CityValue, which the commands treat as a city without a query;
  // the other two cities have one.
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
    // The shared test site serves every page; PauseMs 0 keeps tests from waiting between pages,
    // and clearing pages and requests keeps one test's pages from answering another's.
    site.YamatoAddressHost = HttpSite().HostPort();
    site.PauseMs = 0;
    site_ = site;
    HttpSite().ClearPages();
    HttpSite().ClearRequests();
  }

  // Pages are stored as CP932 bytes, the encoding the commands read, under kPath plus the query.
  static void Serve(const std::string& query, const std::string& utf8) {
    HttpSite().SetPage(kPath + query, Utf8ToCharset(utf8, "CP932"));
  }

  // Town pages without 丁目: each town is a locality of its own.
  static void ServeTowns(std::initializer_list<const char*> queries) {
    for (const char* query : queries) Serve(query, "<p>one town</p>\n");
  }

  // A prefecture page with `cities` links, for every prefecture not in `except`.
  static void ServePrefectures(int cities, std::initializer_list<int> except = {}) {
    // Each link's query is ACTID=JSP_SNAL0010&SIK=p-c and its name is long, so many cities make
    // the table grow; ServePrefectures(1, {1, 13}) serves 45 pages of one link each.
    for (int p = 1; p <= 47; ++p) {
      if (std::find(except.begin(), except.end(), p) != except.end()) continue;
      std::string page;
      for (int c = 1; c <= cities; ++c) {
        const std::string id = std::to_string(p) + "-" + std::to_string(c);
        page += "<td><a href=\"/sneko2/AddressListSearch?ACTID=JSP_SNAL0010&SIK=" + id + "\">市区町村" + id +
                "ではとても長い名前の市区町村</a></td>\n";
      }
      Serve("ACTID=JSP_SNAL0000&KEN=" + std::to_string(p) + "&SHF=1", page);
    }
  }

  // Every row of the city and locality tables, each value quoted as SQL text.
  std::string Tables() {
    // quote() keeps NULL, empty text and numbers apart in the dump, and T03_LOCAL is ordered by
    // ID, so rows deleted and inserted again, even with the same values, change the dump.
    const std::pair<int, const char*> tables[] = {
        {7,
         "SELECT quote(AreaID), quote(CityID), quote(CityName), quote(CityValue), quote(CityCode), quote(CityLat),"
         " quote(CityLon) FROM T02_CITY ORDER BY AreaID, CityID"},
        {5,
         "SELECT quote(ID), quote(AreaID), quote(CityID), quote(LocalName), quote(LocalValue) FROM T03_LOCAL"
         " ORDER BY ID"}};
    std::string dump;
    for (const auto& [columns, sql] : tables) {
      for (const auto& row : Rows(columns, sql)) {
        for (const std::string& value : row) dump += value + "|";
        dump += "\n";
      }
    }
    return dump;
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
  TSiteSettings site_;
  std::string error_;
};

using TRows = std::vector<std::vector<std::string>>;

TEST_F(MaintenanceTest, UpdateCitiesNumbersEachPrefecturesLinksInPageOrder) {
  // UpdateCities numbers a prefecture's cities 1, 2, … in the order of their links; a cell without
  // a link adds none, and a link's query is the text after "?" up to the closing quote. 中央区, no
  // longer listed, loses its row.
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
  // The other 45 prefectures get one city each, so every prefecture page UpdateCities asks for
  // exists.
  ServePrefectures(1, {1, 13});
  ASSERT_EQ(UpdateCities(*db_, site_, host_, error_), TMaintenanceResult::Done) << error_;

  EXPECT_EQ(Rows(1, "SELECT COUNT(*) FROM T02_CITY WHERE AreaID NOT IN (1, 13)"), (TRows{{"45"}}));
  EXPECT_EQ(Rows(7,
                 "SELECT AreaID, CityID, CityName, CityValue, CityCode, CityLat, CityLon FROM T02_CITY "
                 "WHERE AreaID IN (1, 13) ORDER BY AreaID, CityID"),
            (TRows{{"1", "1", "札幌市中央区", "KEN=1&SIK=01101", "", "", ""},
                   {"1", "2", "札幌市北区", "KEN=1&SIK=01102", "", "", ""},
                   // A city still listed keeps its code and position.
                   {"13", "1", "千代田区", "ACTID=JSP_SNAL0010&KEN=13&SIK=13101", "13101", "35.69", "139.75"},
                   {"13", "2", "新しい区", "ACTID=JSP_SNAL0010&KEN=13&SIK=13199", "", "", ""},
                   // No "?" and no closing quote give an empty query; a quote in a name is kept.
                   {"13", "3", "台東区", "", "13106", "35.71", "139.78"},
                   {"13", "4", "O'Hara村", "", "", "", ""}}));
  EXPECT_EQ(Rows(1, "SELECT LocalName FROM T03_LOCAL"), (TRows{{"旧町"}}));  // untouched
  // One progress step per prefecture; the statuses begin with a connecting message, count each
  // prefecture and end empty, and Position is back at 0 once Done is reported.
  EXPECT_EQ(host_.Maximum, 47);
  EXPECT_EQ(host_.Statuses.front(), "ホームページ接続中...");
  EXPECT_EQ(host_.Statuses[1], "取得情報 1件/47件 処理中...");
  EXPECT_EQ(host_.Statuses[47], "取得情報 47件/47件 処理中...");
  EXPECT_EQ(host_.Statuses.back(), "");
  EXPECT_EQ(host_.DoneCount, 1);
  EXPECT_EQ(host_.Position, 0);
}

TEST_F(MaintenanceTest, UpdateLocalitiesFollowsTownsAndTheirLocalities) {
  // A town whose page has 丁目 links gives one locality per link, named town plus 丁目 and valued by
  // that link's query; a town whose page has none is one locality. 桜町's value starts at its
  // &SIK_KN parameter, while 緑町, whose query has none, keeps the whole query.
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
  // 中央区 has no query: its locality stays and it is named; one of a city
  // that is gone goes.
  db_->Execute(
      "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (13, 2, '晴海', 'keep'),"
      " (13, 9, '消えた町', 'gone');");
  // The command ends Done yet reports in error_ that 中央区 was skipped and its rows left alone.
  ASSERT_EQ(UpdateLocalities(*db_, site_, host_, error_), TMaintenanceResult::Done) << error_;
  EXPECT_NE(error_.find("字・丁目は変更していません。"), std::string::npos) << error_;
  EXPECT_NE(error_.find("update-cities、AR1）: 中央区"), std::string::npos) << error_;

  // 晴海 keeps its ID and so comes first; 旧町 of 千代田区 is replaced and 消えた町 of CityID 9 is gone.
  EXPECT_EQ(Rows(4, "SELECT AreaID, CityID, LocalName, LocalValue FROM T03_LOCAL ORDER BY ID"),
            (TRows{{"13", "2", "晴海", "keep"},
                   {"13", "1", "青葉町1丁目", "ACTID=L&MACHI=1"},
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
  TSiteSettings site = site_;
  site.PauseMs = 300;
  site_ = site;
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?ACTID=T&TOWN=aoba\">青葉町</a></p>\n");
  Serve("city=13106", "<p><a href=\"/sneko2/AddressListSearch?ACTID=T&TOWN=midori\">緑町</a></p>\n");
  Serve("ACTID=T&TOWN=aoba", "<p>one town</p>\n");
  Serve("ACTID=T&TOWN=midori", "<p>one town</p>\n");
  ASSERT_EQ(UpdateLocalities(*db_, site_, host_, error_), TMaintenanceResult::Done) << error_;
  // Four pages, each followed by a pause of 300 ms, in which the window
  // gets its turn every 20 ms or so, not once per page.
  EXPECT_GE(host_.EventRounds, 4 * 5);
}

TEST_F(MaintenanceTest, ARejectedInsertIsReportedAndTheCommandGoesOn) {
  // The trigger makes the database refuse only the insert of 桜町, a failure of one row rather than
  // of the database.
  db_->Execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON T03_LOCAL WHEN NEW.LocalName = '桜町' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Serve("city=13101",
        "<p><a href=\"/sneko2/AddressListSearch?TOWN=sakura\">桜町</a></p>\n"
        "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");
  Serve("city=13106", "<p><a href=\"/sneko2/AddressListSearch?TOWN=midori\">緑町</a></p>\n");
  ServeTowns({"TOWN=sakura", "TOWN=aoba", "TOWN=midori"});
  // The command still ends Done; the refused statement is reported with its values as SQL
  // literals, and the other towns are stored in page order after 旧町 was removed.
  ASSERT_EQ(UpdateLocalities(*db_, site_, host_, error_), TMaintenanceResult::Done) << error_;
  ASSERT_EQ(host_.RejectedStatements.size(), 1u);
  EXPECT_NE(host_.RejectedStatements[0].find("(13, 1, '桜町', 'TOWN=sakura')"), std::string::npos)
      << host_.RejectedStatements[0];
  EXPECT_EQ(Rows(1, "SELECT LocalName FROM T03_LOCAL ORDER BY ID"), (TRows{{"青葉町"}, {"緑町"}}));
}

TEST_F(MaintenanceTest, ADatabaseThatFailsMidwayStopsTheRebuildAndKeepsTheTables) {
  // Enough new rows to outgrow a database allowed two pages more than it has.
  ServePrefectures(20);
  // 200 long 丁目 links served for the same town under both cities give 400 locality rows, and 20
  // cities per prefecture give 940 city rows; either command outgrows the limit set below.
  std::string towns;
  for (int i = 0; i < 200; ++i) {
    towns += "<a href=\"/sneko2/AddressListSearch?ACTID=L&MACHI=" + std::to_string(i) + "\">" + std::to_string(i) +
             "丁目のとても長い名前の町域</a>\n";
  }
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");
  Serve("city=13106", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");
  Serve("TOWN=aoba", towns);
  const std::string before = Tables();
  const std::string pages = Rows(1, "PRAGMA page_count")[0][0];
  // max_page_count caps the file at two pages beyond its current size, so the command's writes
  // fail with a full database.
  db_->Execute(("PRAGMA max_page_count = " + std::to_string(std::stoi(pages) + 2)).c_str());

  // Both rebuilds share one signature and are run the same way under their names.
  const std::pair<const char*, TMaintenanceResult (*)(TAreaDb&, const TSiteSettings&, TMaintenanceHost&, std::string&)>
      commands[] = {{"AR1", UpdateCities}, {"AR2", UpdateLocalities}};
  for (const auto& [name, command] : commands) {
    SCOPED_TRACE(name);
    error_.clear();
    // Failure rolls the whole rebuild back rather than keeping the rows written before the limit
    // was reached.
    EXPECT_EQ(command(*db_, site_, host_, error_), TMaintenanceResult::Failed);
    EXPECT_NE(error_.find("full"), std::string::npos) << error_;
    EXPECT_TRUE(host_.RejectedStatements.empty());  // not a row the database refused
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(Tables(), before);
  }
  EXPECT_EQ(host_.DoneCount, 0);
}

TEST_F(MaintenanceTest, AnUnreachableSiteOrAStopLeavesTheTablesAsTheyWere) {
  const TRows cities = Rows(5, "SELECT AreaID, CityID, CityName, CityValue, CityCode FROM T02_CITY ORDER BY CityID");
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");

  // With the stop flag already set, UpdateLocalities stops before changing anything.
  std::atomic<bool> stop{true};
  host_.StopFlag = &stop;
  EXPECT_EQ(UpdateLocalities(*db_, site_, host_, error_), TMaintenanceResult::Stopped);
  host_.StopFlag = nullptr;

  TSiteSettings site = site_;
  site.YamatoAddressHost = "127.0.0.1:" + std::to_string(ClosedPort());
  site_ = site;
  EXPECT_EQ(UpdateLocalities(*db_, site_, host_, error_), TMaintenanceResult::SiteUnreachable);
  EXPECT_EQ(UpdateCities(*db_, site_, host_, error_), TMaintenanceResult::SiteUnreachable);

  EXPECT_EQ(Rows(2, "SELECT LocalName, LocalValue FROM T03_LOCAL"), (TRows{{"旧町", "old"}}));
  EXPECT_EQ(Rows(5, "SELECT AreaID, CityID, CityName, CityValue, CityCode FROM T02_CITY ORDER BY CityID"), cities);
  EXPECT_EQ(host_.DoneCount, 0);
}

TEST_F(MaintenanceTest, LoadCityCodesUsesWellFormedLinesOnly) {
  // Written in binary so the CRLF line ends reach the file unchanged. Only the first two lines are
  // used, the second with its fields in double quotes; a blank before a field, a fourth field, a
  // non-numeric or decimal area, or a missing code leaves 台東区 at 13106.
  std::ofstream(dir_.Path() / "db" / "siku.txt", std::ios::binary) << Sjis(
      "13,千代田区,99101\r\n"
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
  // Every line is a progress step whether it is used or not, so 8 lines give Maximum 8.
  EXPECT_EQ(host_.Maximum, 8);
  EXPECT_EQ(host_.Position, 8);  // the bar stays full
  EXPECT_EQ(host_.Statuses.back(), "取得情報 8件/8件 処理中...");
  EXPECT_EQ(host_.DoneCount, 0);  // no "終了" for this command

  std::filesystem::remove(dir_.Path() / "db" / "siku.txt");
  EXPECT_EQ(LoadCityCodes(*db_, host_, error_), TMaintenanceResult::Failed);
}

TEST_F(MaintenanceTest, ACommandIsRefusedWhileAnotherHoldsTheDatabase) {
  // A second connection to the same file takes the write lock, which AreaDbBusy sees through the
  // first connection and which makes UpdateCities answer Busy; rolling back frees it.
  TAreaDb other(dir_.Path() / "db" / "msr_data.db");
  EXPECT_FALSE(AreaDbBusy(*db_));
  ASSERT_TRUE(other.TryBeginWrite());
  EXPECT_TRUE(AreaDbBusy(*db_));
  EXPECT_EQ(UpdateCities(*db_, site_, host_, error_), TMaintenanceResult::Busy);
  other.Execute("ROLLBACK");
  EXPECT_FALSE(AreaDbBusy(*db_));
}

TEST_F(MaintenanceTest, APageWithoutTheLinksOfItsKindStopsTheRebuild) {
  // 中央区 (no query) is skipped without a request, as before.
  ServePrefectures(1, {2});
  // Prefecture 2's page has no city link and 台東区's page (city=13106) has no town link, each the
  // kind of page that stops its rebuild; 千代田区's pages are served normally, so only 13106's page is
  // wrong.
  Serve("ACTID=JSP_SNAL0000&KEN=2&SHF=1", "<p>ただいまメンテナンス中です。</p>\n");
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");
  Serve("TOWN=aoba", "<a href=\"/sneko2/AddressListSearch?ACTID=L&MACHI=1\">1丁目</a>\n");
  Serve("city=13106", "<table><td>町域の一覧は変わりました</td></table>\n");
  // Taken once; neither command may change the tables, even though AR2 also reads good pages of
  // 千代田区.
  const std::string before = Tables();

  const struct {
    const char* name;
    TMaintenanceResult (*command)(TAreaDb&, const TSiteSettings&, TMaintenanceHost&, std::string&);
    std::string page;
  } cases[] = {
      {"AR1: a prefecture page without a city link", UpdateCities, kPath + "ACTID=JSP_SNAL0000&KEN=2&SHF=1"},
      {"AR2: a city page without a town link", UpdateLocalities, kPath + "city=13106"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    error_.clear();
    EXPECT_EQ(c.command(*db_, site_, host_, error_), TMaintenanceResult::Failed);
    // The error names the full path of the page, ending its line, and MaintenanceMessage adds that
    // the area database was not changed.
    EXPECT_NE(error_.find(c.page + "\n"), std::string::npos) << error_;
    EXPECT_NE(MaintenanceMessage(TMaintenanceResult::Failed, error_).find("エリアデータベースは変更していません"),
              std::string::npos);
    EXPECT_EQ(Tables(), before);
  }
  EXPECT_EQ(host_.DoneCount, 0);
}

TEST_F(MaintenanceTest, TheRebuildsFromTheSiteAreRefusedInItsMaintenanceHours) {
  const std::string before = Tables();
  // Hour 2 falls in the maintenance hours: both rebuilds from the site return MaintenanceHours
  // without sending a request or touching the tables.
  host_.Hour = 2;
  EXPECT_EQ(UpdateCities(*db_, site_, host_, error_), TMaintenanceResult::MaintenanceHours);
  EXPECT_EQ(UpdateLocalities(*db_, site_, host_, error_), TMaintenanceResult::MaintenanceHours);
  EXPECT_EQ(MaintenanceMessage(TMaintenanceResult::MaintenanceHours, ""), kMsgMaintenanceHours);
  EXPECT_TRUE(HttpSite().Requests().empty());
  EXPECT_EQ(Tables(), before);
  // AR3 reads no page: the hour does not matter.
  std::ofstream(dir_.Path() / "db" / "siku.txt") << "";
  // An empty siku.txt is enough for LoadCityCodes to end Done.
  EXPECT_EQ(LoadCityCodes(*db_, host_, error_), TMaintenanceResult::Done) << error_;
}

TEST_F(MaintenanceTest, ReadersKeepTheLastCommittedTablesWhileARebuildWrites) {
  // Enough old localities that deleting them cannot stay in the writer's cache.
  db_->Execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) "
      "SELECT 13, 3, '古い町域' || i, printf('%0100d', i) FROM n;");
  // A ten-page cache, together with values padded to 100 digits by printf, makes the deletion
  // spill to the file before the command commits.
  db_->Execute("PRAGMA cache_size = 10");
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");
  Serve("city=13106", "<p><a href=\"/sneko2/AddressListSearch?TOWN=midori\">緑町</a></p>\n");
  ServeTowns({"TOWN=aoba", "TOWN=midori"});

  TAreaDb reader(dir_.Path() / "db" / "msr_data.db");
  std::vector<std::string> seen;
  // The hook acts only on the first status given inside the command's transaction; the reader then
  // sees the 3 cities and the 20,001 localities (20,000 plus 旧町) last committed, not the emptied
  // table.
  host_.OnStatus = [&] {
    if (!db_->InTransaction() || !seen.empty()) return;
    // AR2 has emptied T03_LOCAL inside its transaction.
    const TStringList cities = AreaListItems(reader, 13);
    TSqlStatement count(reader, "SELECT COUNT(*) FROM T03_LOCAL");
    count.Step();
    seen = {std::to_string(cities.size()), count.ColumnUtf8(0)};
  };
  ASSERT_EQ(UpdateLocalities(*db_, site_, host_, error_), TMaintenanceResult::Done) << error_;
  // After the commit the reader still sees the three cities, and the table holds just the two new
  // localities.
  EXPECT_EQ(seen, (std::vector<std::string>{"3", "20001"}));
  EXPECT_EQ(AreaListItems(reader, 13).size(), 3u);
  EXPECT_EQ(Rows(1, "SELECT COUNT(*) FROM T03_LOCAL"), (TRows{{"2"}}));
}

TEST_F(MaintenanceTest, TheDatabaseFileAloneHoldsACompletedRebuild) {
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");
  Serve("city=13106", "<p><a href=\"/sneko2/AddressListSearch?TOWN=midori\">緑町</a></p>\n");
  ServeTowns({"TOWN=aoba", "TOWN=midori"});
  ASSERT_EQ(UpdateLocalities(*db_, site_, host_, error_), TMaintenanceResult::Done) << error_;
  const std::filesystem::path file = dir_.Path() / "db" / "msr_data.db";

  // Copied as one file while the command's connection is still open.
  TTempDir copy;
  // The copy takes only the main file, no -wal or -shm, so finding the new rows in it shows the
  // commit reached the database file itself.
  std::filesystem::copy_file(file, copy.Path() / "db" / "msr_data.db");
  {
    TAreaDb copied(copy.Path() / "db" / "msr_data.db");
    TSqlStatement names(copied, "SELECT LocalName FROM T03_LOCAL ORDER BY ID");
    std::vector<std::string> localities;
    while (names.Step()) localities.push_back(names.ColumnUtf8(0));
    EXPECT_EQ(localities, (std::vector<std::string>{"青葉町", "緑町"}));
  }

  // The last connection to close leaves the file on its own.
  db_.reset();
  // Checks both the write-ahead log and the shared-memory file names.
  for (const char* suffix : {"-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    EXPECT_FALSE(std::filesystem::exists(file.string() + suffix));
  }
}

}  // namespace

// The localities of chosen cities only: a city without a query gets it from
// its prefecture's page, the others are not asked for, and every other
// city's rows stay.
TEST_F(MaintenanceTest, UpdateCityLocalitiesReplacesTheChosenCitiesOnly) {
  // The prefecture page gives 千代田区 a new query and 中央区 its first one, and lists 新しい区, which the
  // table lacks.
  Serve("ACTID=JSP_SNAL0000&KEN=13&SHF=1",
        "<td><a href=\"/sneko2/AddressListSearch?city=13101-new\">千代田区</a></td>\n"
        "<td><a href=\"/sneko2/AddressListSearch?city=13102\">中央区</a></td>\n"
        "<td><a href=\"/sneko2/AddressListSearch?city=13199\">新しい区</a></td>\n");
  Serve("city=13102", "<p><a href=\"/sneko2/AddressListSearch?TOWN=tsukiji\">築地</a></p>\n");
  Serve("TOWN=tsukiji",
        "<a href=\"/sneko2/AddressListSearch?ACTID=L&MACHI=1\">1丁目</a>\n"
        "<a href=\"/sneko2/AddressListSearch?ACTID=L&MACHI=2\">2丁目</a>\n");
  Serve("city=13101-new", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba&SIK_KN=%90%C2\">青葉町</a></p>\n");
  Serve("TOWN=aoba&SIK_KN=%90%C2", "<p>one town</p>\n");

  // 中央区 (area 13, city 2) has no query, so the fetch reads 東京都's page, takes the queries of the
  // cities it lists by name, then reads city=13102 and its town 築地, whose two 丁目 links become two
  // localities.
  TLocalityFetch fetch = UpdateCityLocalities(*db_, site_, host_, {{13, 2, "中央区"}});
  ASSERT_EQ(fetch.Result, TMaintenanceResult::Done) << fetch.Error;
  EXPECT_EQ(fetch.Replaced, std::vector<std::string>{"中央区"});
  // The cities the page lists by name take its query; IDs, codes and
  // positions stay, and a city the table does not have is not added.
  EXPECT_EQ(Rows(7,
                 "SELECT AreaID, CityID, CityName, CityValue, CityCode, CityLat, CityLon FROM T02_CITY "
                 "ORDER BY AreaID, CityID"),
            (TRows{{"13", "1", "千代田区", "city=13101-new", "13101", "35.69", "139.75"},
                   {"13", "2", "中央区", "city=13102", "13102", "35.67", "139.77"},
                   {"13", "3", "台東区", "city=13106", "13106", "35.71", "139.78"}}));
  EXPECT_EQ(
      Rows(3, "SELECT CityID, LocalName, LocalValue FROM T03_LOCAL ORDER BY ID"),
      (TRows{{"1", "旧町", "old"}, {"2", "築地1丁目", "ACTID=L&MACHI=1"}, {"2", "築地2丁目", "ACTID=L&MACHI=2"}}));
  EXPECT_EQ(host_.Maximum, 2);  // the prefecture's page and one city
  EXPECT_EQ(host_.DoneCount, 1);

  // A city with a query is read without its prefecture's page, and its old
  // rows give way to the new ones.
  HttpSite().ClearRequests();
  // 千代田区 now holds city=13101-new from the first fetch, and exactly its city page and its town
  // page are requested; 旧町 gives way to 青葉町, valued from &SIK_KN.
  fetch = UpdateCityLocalities(*db_, site_, host_, {{13, 1, "千代田区"}});
  ASSERT_EQ(fetch.Result, TMaintenanceResult::Done) << fetch.Error;
  EXPECT_EQ(HttpSite().Targets(),
            (std::vector<std::string>{kPath + "city=13101-new", kPath + "TOWN=aoba&SIK_KN=%90%C2"}));
  EXPECT_EQ(Rows(3, "SELECT CityID, LocalName, LocalValue FROM T03_LOCAL ORDER BY CityID, ID"),
            (TRows{{"1", "青葉町", "&SIK_KN=%90%C2"},
                   {"2", "築地1丁目", "ACTID=L&MACHI=1"},
                   {"2", "築地2丁目", "ACTID=L&MACHI=2"}}));
}

// What a fetch could not read whole keeps its old rows; the cities done
// before stay done. The unquoted links have no query that can be read.
TEST_F(MaintenanceTest, UpdateCityLocalitiesKeepsWhatItCouldNotReadWhole) {
  // 千代田区 and 文京区 are linked without quotes, so their queries cannot be read from this page; 千代田区
  // still has city=13101 in the table and is read by it, while 台東区's page has no town link.
  Serve("ACTID=JSP_SNAL0000&KEN=13&SHF=1",
        "<td><a href=/sneko2/AddressListSearch?city=13101>千代田区</a></td>\n"
        "<td><a href=\"/sneko2/AddressListSearch?city=13102\">中央区</a></td>\n"
        "<td><a href=\"/sneko2/AddressListSearch?city=13106\">台東区</a></td>\n"
        "<td><a href=/sneko2/AddressListSearch?city=13105>文京区</a></td>\n");
  Serve("city=13101", "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n");
  Serve("TOWN=aoba", "<p>one town</p>\n");
  Serve("city=13102", "<p><a href=\"/sneko2/AddressListSearch?TOWN=tsukiji\">築地</a></p>\n");
  Serve("TOWN=tsukiji", "<p>one town</p>\n");
  Serve("city=13106", "<table><td>町域の一覧は変わりました</td></table>\n");
  // 消えた区 (CityID 4) is not on the prefecture page and 文京区 (CityID 5) is there only by an unquoted
  // link; both start without a query.
  db_->Execute(
      "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityValue) VALUES (13, 4, '消えた区', ''),"
      " (13, 5, '文京区', '');");

  std::atomic<bool> stop{false};
  // message is a piece the text of LocalityFetchMessage must contain; replaced lists the cities
  // whose rows were replaced, in the order the fetch reports them, which in the third case puts
  // 千代田区 before 中央区.
  const struct {
    const char* name;
    std::vector<TCityRef> cities;
    bool stopAfterFirst;
    TMaintenanceResult result;
    std::vector<std::string> replaced;
    std::string message;  // a piece of LocalityFetchMessage
  } cases[] = {
      {"a city page without a town link",
       {{13, 1, "千代田区"}, {13, 3, "台東区"}},
       false,
       TMaintenanceResult::Failed,
       {"千代田区"},
       kPath + "city=13106\n相手先サイトのメンテナンス中か、ページの形式が変わった可能性があります。\n"
               "この市区町村（台東区）の字・丁目は変更していません。\n千代田区 の字・丁目は取得しました。"},
      {"stopped after the first city",
       {{13, 1, "千代田区"}, {13, 3, "台東区"}},
       true,
       TMaintenanceResult::Stopped,
       {"千代田区"},
       "処理を中断しました。千代田区 の字・丁目は取得しました。"},
      {"a city its prefecture's page does not list",
       {{13, 2, "中央区"}, {13, 1, "千代田区"}, {13, 4, "消えた区"}},
       false,
       TMaintenanceResult::Failed,
       {"千代田区", "中央区"},
       "都道府県のページに次の市区町村がありません: 消えた区"},
      {"a city whose link on its prefecture's page has no readable query",
       {{13, 5, "文京区"}, {13, 1, "千代田区"}},
       false,
       TMaintenanceResult::Failed,
       {"千代田区"},
       "都道府県のページの次の市区町村へのリンクに読める問い合わせ先がありません: 文京区"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same rows: old localities for cities 1 and 3, and 中央区 without a
    // query, since the third case gives it one from the prefecture page.
    db_->Execute("DELETE FROM T03_LOCAL; UPDATE T02_CITY SET CityValue = '' WHERE CityID = 2;");
    db_->Execute(
        "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (13, 1, '旧町', 'old'),"
        " (13, 3, '旧台東', 'old3');");
    stop = false;
    host_.StopFlag = &stop;
    // In the stop case the flag is raised once the first step is reported, so the command sees it
    // before the second city.
    host_.OnStatus = [&] {
      if (c.stopAfterFirst && host_.Position == 1) stop = true;
    };
    const TLocalityFetch fetch = UpdateCityLocalities(*db_, site_, host_, c.cities);
    host_.OnStatus = nullptr;
    host_.StopFlag = nullptr;
    EXPECT_EQ(fetch.Result, c.result);
    EXPECT_EQ(fetch.Replaced, c.replaced);
    EXPECT_NE(LocalityFetchMessage(fetch).find(c.message), std::string::npos) << LocalityFetchMessage(fetch);
    EXPECT_FALSE(db_->InTransaction());
    // 台東区 keeps its old row; 千代田区 has its new one.
    EXPECT_EQ(Rows(2, "SELECT CityID, LocalName FROM T03_LOCAL WHERE CityID IN (1, 3) ORDER BY CityID"),
              (TRows{{"1", "青葉町"}, {"3", "旧台東"}}));
    // A link without a query takes no city's query away.
    EXPECT_EQ(Rows(1, "SELECT CityValue FROM T02_CITY WHERE CityID IN (1, 5) ORDER BY CityID"),
              (TRows{{"city=13101"}, {""}}));
  }
  // A city the table does not have is nothing to do.
  EXPECT_EQ(UpdateCityLocalities(*db_, site_, host_, {{13, 9, "ない区"}}).Result, TMaintenanceResult::Done);

  // Nothing is read in the site's maintenance hours, or while another holds the database.
  const std::string before = Tables();
  // Clearing the requests makes the later check of no requests cover only the two refused fetches
  // below.
  HttpSite().ClearRequests();
  // Hour 3 is inside the maintenance hours; afterwards a second connection holding the write lock
  // makes the next fetch Busy.
  host_.Hour = 3;
  EXPECT_EQ(UpdateCityLocalities(*db_, site_, host_, {{13, 1, "千代田区"}}).Result,
            TMaintenanceResult::MaintenanceHours);
  host_.Hour = 12;
  TAreaDb other(dir_.Path() / "db" / "msr_data.db");
  ASSERT_TRUE(other.TryBeginWrite());
  EXPECT_EQ(UpdateCityLocalities(*db_, site_, host_, {{13, 1, "千代田区"}}).Result, TMaintenanceResult::Busy);
  other.Execute("ROLLBACK");
  EXPECT_TRUE(HttpSite().Requests().empty());
  EXPECT_EQ(Tables(), before);
}

// A page the site answers with an HTTP error (a rate limit's 503) or sends
// without any text is never read: not as a town without 丁目, which would
// store the town under a query that lacks its locality, nor as a city or a
// prefecture. Every city keeps its rows, and the message names the city (or
// the prefecture) and the page.
TEST_F(MaintenanceTest, AnErrorPageNeverBecomesLocalities) {
  // busy is the body of a rate-limited answer; cityPage is 千代田区's town list, reused as the body of
  // a 500 answer.
  const std::string busy = "<p>アクセスが集中しています。しばらくしてから再度アクセスしてください。</p>\n";
  const std::string cityPage =
      "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n"
      "<p><a href=\"/sneko2/AddressListSearch?TOWN=sakura&SIK_KN=%8D%F7\">桜町</a></p>\n";
  // The good pages of 千代田区 and 台東区, their towns included.
  const std::map<std::string, std::string> pages = {
      {"city=13101", cityPage},
      {"TOWN=aoba", "<a href=\"/sneko2/AddressListSearch?ACTID=L&MACHI=1\">1丁目</a>\n"},
      {"TOWN=sakura&SIK_KN=%8D%F7", "<p>one town</p>\n"},
      {"city=13106", "<p><a href=\"/sneko2/AddressListSearch?TOWN=midori\">緑町</a></p>\n"},
      {"TOWN=midori", "<p>one town</p>\n"}};
  // Every prefecture but 東京都 gets a normal page, so only the case that spoils 東京都's page can fail
  // UpdateCities.
  ServePrefectures(1, {13});
  const std::string before = Tables();

  using TRebuild = TMaintenanceResult (*)(TAreaDb&, const TSiteSettings&, TMaintenanceHost&, std::string&);
  // Who reads a page: the rebuild of every city, the fetch of one city; and
  // what the message names.
  struct TReaders {
    TRebuild Rebuild;
    TCityRef City;
    std::string Named;
  };
  // Both readers of 千代田区's pages are named by the city; the readers of 東京都's page by the
  // prefecture.
  const TReaders cityPages{UpdateLocalities, {13, 1, "千代田区"}, "千代田区"};
  // 中央区 has no query: its fetch reads the prefecture's page first.
  const TReaders prefecturePage{UpdateCities, {13, 2, "中央区"}, "東京都"};
  const std::string sakura = "TOWN=sakura&SIK_KN=%8D%F7";
  const struct {
    const char* name;
    std::string query;  // of the page that goes wrong
    int status;
    std::string body;
    // Refers to one of the two TReaders above, which outlive the cases.
    const TReaders& readers;
    const char* refusal;
  } cases[] = {
      {"a town page answered 503", sakura, 503, busy, cityPages, "HTTP 503 のページ: "},
      {"a town page answered 404", sakura, 404, "<p>ページが見つかりません。</p>\n", cityPages, "HTTP 404 のページ: "},
      {"an empty town page", sakura, 200, "", cityPages, "空のページ: "},
      {"a town page of blank lines", sakura, 200, "\r\n \t\r\n", cityPages, "空のページ: "},
      {"a city page answered 500 with its town links", "city=13101", 500, cityPage, cityPages, "HTTP 500 のページ: "},
      {"a prefecture page answered 503", "ACTID=JSP_SNAL0000&KEN=13&SHF=1", 503, busy, prefecturePage,
       "HTTP 503 のページ: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every page is served again with status 200 first, because the previous case left one page
    // with an error status or another body.
    for (const auto& [query, page] : pages) {
      Serve(query, page);
      HttpSite().SetPageStatus(kPath + query, 200);
    }
    Serve(c.query, c.body);
    HttpSite().SetPageStatus(kPath + c.query, c.status);
    // The expected fragment gives whose page it was, why it was refused, and its path and query,
    // e.g. 千代田区 のページを読めませんでした（HTTP 503 のページ: /sneko2/AddressListSearch?TOWN=sakura&SIK_KN=%8D%F7）.
    const std::string named = c.readers.Named + " のページを読めませんでした（" + c.refusal + kPath + c.query + "）";

    error_.clear();
    // The rebuild fails and leaves the tables as they were, although the other pages read well.
    EXPECT_EQ(c.readers.Rebuild(*db_, site_, host_, error_), TMaintenanceResult::Failed);
    EXPECT_NE(error_.find(named), std::string::npos) << error_;
    EXPECT_EQ(Tables(), before);

    // The one-city fetch fails the same way, replaces nothing, and names the same page.
    const TLocalityFetch fetch = UpdateCityLocalities(*db_, site_, host_, {c.readers.City});
    EXPECT_EQ(fetch.Result, TMaintenanceResult::Failed);
    EXPECT_TRUE(fetch.Replaced.empty());
    EXPECT_NE(LocalityFetchMessage(fetch).find(named), std::string::npos) << LocalityFetchMessage(fetch);
    EXPECT_EQ(Tables(), before);
  }
  EXPECT_EQ(host_.DoneCount, 0);
}
