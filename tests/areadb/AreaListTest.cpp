/*
 * Checks the area list functions against a small database built for each test: AreaListItems gives
 * the 47 prefectures for index 0 or -1 and otherwise one prefecture's city names in CityID order,
 * and BuildWorkList turns a TAreaChoice into comma-separated Shift JIS rows of cities or of
 * localities. Expected rows are built from UTF-8 literals through Sjis so they compare in the
 * database's encoding. Further tests cover 1,600 checked cities, database errors thrown as
 * TAreaDbError, and the database delivered in the install directory.
 */
#include "areadb/AreaList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/TextLines.h"
#include "tests/support/AreaDbFixture.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"

namespace {

// A small area database: the 47 prefectures, cities of 北海道, 東京都 and
// 沖縄県 (inserted out of CityID order), and localities of 東京都.
class AreaListTest : public ::testing::Test {
 protected:
  // Cities go in out of CityID order, 港区 has a NULL latitude and 芝浦 a NULL value, so the tests can
  // tell ordering by query from insertion order and see how missing fields print; 横浜市鶴見区 and 生麦 of
  // AreaID 14 must never appear in a 東京都 result.
  void SetUp() override {
    db_ = std::make_unique<TAreaDb>(dir_.Path() / "db" / "msr_data.db", TAreaDb::TOpen::Create);
    CreateAreaSchema(*db_);
    InsertPrefectures(*db_);
    db_->Execute(
        "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityCode, CityLat, CityLon) VALUES"
        " (13, 2, '中央区', '13102', '35.67', '139.77'),"
        " (13, 1, '千代田区', '13101', '35.69', '139.75'),"
        " (13, 3, '港区', '13103', NULL, '139.75'),"
        " (13, 4, '新宿区', '13104', '35.69', '139.70'),"
        " (1, 2, '札幌市北区', '01102', '43.09', '141.34'),"
        " (1, 1, '札幌市中央区', '01101', '43.05', '141.34'),"
        " (47, 1, '那覇市', '47201', '26.21', '127.68'),"
        " (14, 1, '横浜市鶴見区', '14101', '35.50', '139.68');"
        "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES"
        " (13, 3, '芝公園', '&SIK_KN=a'),"
        " (13, 1, '丸の内', 'ACTID=JSP_SNAL0030&MACHI=1'),"
        " (13, 3, '芝浦', NULL),"
        " (13, 2, '銀座', '&SIK_KN=b'),"
        " (13, 1, '大手町', '&SIK_KN=c,d'),"
        " (14, 1, '生麦', '&SIK_KN=e');");
  }

  // Checked is indexed by position in the list AreaListItems gives, not by CityID. The output list
  // starts with a stale entry, so the whole-list comparisons also show that BuildWorkList replaces
  // what the list held.
  TStringList Build(bool areaStores, int selectedIndex, const char* selectedText, std::vector<bool> checked) {
    TAreaChoice choice;
    choice.Shape = areaStores ? TWorkItemShape::Localities : TWorkItemShape::Cities;
    choice.SelectedIndex = selectedIndex;
    choice.SelectedText = Sjis(selectedText);
    choice.Checked = std::move(checked);
    TStringList workList{"left over"};
    BuildWorkList(*db_, choice, workList);
    return workList;
  }

  TTempDir dir_;
  std::unique_ptr<TAreaDb> db_;
};

// Positions are 1-based and must lie in 1..size: CheckedAt(4, {1, 3}) gives {true, false, true,
// false}, which checks 千代田区 and 港区 of 東京都.
std::vector<bool> CheckedAt(std::size_t size, std::initializer_list<std::size_t> positions) {
  std::vector<bool> checked(size, false);
  for (std::size_t p : positions) checked[p - 1] = true;
  return checked;
}

TStringList SjisList(std::initializer_list<const char*> utf8) {
  TStringList list;
  for (const char* item : utf8) list.push_back(Sjis(item));
  return list;
}

// Index 13 gives the cities sorted by CityID although they were inserted as 2, 1, 3, 4; AreaID 2
// has no cities and gives an empty list.
TEST_F(AreaListTest, ListsPrefecturesOrTheCitiesOfOne) {
  const TStringList prefectures = AreaListItems(*db_, 0);
  ASSERT_EQ(prefectures.size(), 47u);
  EXPECT_EQ(prefectures[0], Sjis("北海道"));
  EXPECT_EQ(prefectures[12], Sjis("東京都"));
  EXPECT_EQ(prefectures[46], Sjis("沖縄県"));
  EXPECT_EQ(AreaListItems(*db_, -1), prefectures);
  EXPECT_EQ(AreaListItems(*db_, 13), SjisList({"千代田区", "中央区", "港区", "新宿区"}));
  EXPECT_TRUE(AreaListItems(*db_, 2).empty());
}

TEST_F(AreaListTest, BuildsTheWorkListOfEachShape) {
  struct Case {
    const char* name;
    bool areaStores;
    int selectedIndex;
    const char* selectedText;
    std::vector<bool> checked;
    TStringList expected;
  };
  // Index 0 with the Cities shape reads the checked prefectures and orders rows by AreaID then
  // CityID; the padded text " 東京都 " still gives rows named 東京都. In the locality case rows follow
  // T03_LOCAL insertion order, a NULL LocalValue leaves an empty last field, and a comma inside a
  // value (c,d) is written as it is.
  const Case cases[] = {
      {"all prefectures: 北海道 and 沖縄県, cities in AreaID and CityID order", false, 0, "（全都道府県）",
       CheckedAt(47, {1, 47}),
       SjisList({"北海道,札幌市中央区,01101,43.05,141.34", "北海道,札幌市北区,01102,43.09,141.34",
                 "沖縄県,那覇市,47201,26.21,127.68"})},
      {"one prefecture: its first and third cities; a missing latitude leaves an empty field", false, 13, " 東京都 ",
       CheckedAt(4, {1, 3}), SjisList({"東京都,千代田区,13101,35.69,139.75", "東京都,港区,13103,,139.75"})},
      {"area stores over all prefectures give nothing", true, 0, "（全都道府県）", CheckedAt(47, {13}), {}},
      {"area stores: localities of the checked cities in insertion order", true, 13, "東京都", CheckedAt(4, {1, 3, 4}),
       SjisList({"東京都,港区,芝公園,&SIK_KN=a", "東京都,千代田区,丸の内,ACTID=JSP_SNAL0030&MACHI=1",
                 "東京都,港区,芝浦,", "東京都,千代田区,大手町,&SIK_KN=c,d"})},
      {"nothing checked", false, 13, "東京都", CheckedAt(4, {}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(c.areaStores, c.selectedIndex, c.selectedText, c.checked), c.expected);
  }
}

TEST_F(AreaListTest, AnyNumberOfCheckedCitiesGivesTheirRowsInOrder) {
  // 1,600 cities of 北海道, each with one locality inserted in reverse
  // city order; every city but each 16th is checked: 1,500 of them.
  constexpr int kCities = 1600;
  // Only the generated cities remain in 北海道, so the expected lists need not include the fixture's
  // two 札幌市 wards.
  db_->Execute("DELETE FROM T02_CITY WHERE AreaID = 1");
  db_->Execute("BEGIN");
  TSqlStatement city(*db_,
                     "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityCode, CityLat, CityLon) "
                     "VALUES (1, ?, ?, ?, '43', '141')");
  TSqlStatement local(*db_, "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (1, ?, ?, ?)");
  // Localities are inserted for cities 1600 down to 1, so their insertion order is the reverse of
  // CityID order; Reset after each Step lets the statements be bound again.
  for (int i = 1; i <= kCities; ++i) {
    city.BindInt(1, i);
    city.BindTextUtf8(2, "市" + std::to_string(i));
    city.BindTextUtf8(3, std::to_string(10000 + i));
    city.Step();
    city.Reset();
    local.BindInt(1, kCities + 1 - i);
    local.BindTextUtf8(2, "町" + std::to_string(kCities + 1 - i));
    local.BindTextUtf8(3, "&M=" + std::to_string(kCities + 1 - i));
    local.Step();
    local.Reset();
  }
  db_->Execute("COMMIT");
  std::vector<bool> checked(kCities, true);
  // Positions 16, 32, … 1600 are unchecked: 100 of the 1,600.
  for (int i = 16; i <= kCities; i += 16) checked[static_cast<std::size_t>(i - 1)] = false;

  TStringList cities;
  TStringList localities;
  // Cities are expected in CityID order, localities in reverse; the first locality row is for
  // 市1599, since 1600 is a multiple of 16.
  for (int i = 1; i <= kCities; ++i) {
    if (i % 16 != 0) {
      cities.push_back(Sjis("北海道,市") + std::to_string(i) + "," + std::to_string(10000 + i) + ",43,141");
    }
    const int reversed = kCities + 1 - i;
    if (reversed % 16 != 0) {
      localities.push_back(Sjis("北海道,市") + std::to_string(reversed) + "," + Sjis("町") + std::to_string(reversed) +
                           ",&M=" + std::to_string(reversed));
    }
  }
  ASSERT_EQ(cities.size(), 1500u);
  EXPECT_EQ(Build(false, 1, "北海道", checked), cities);
  EXPECT_EQ(Build(true, 1, "北海道", checked), localities);
  // Neither build leaves a transaction open.
  EXPECT_FALSE(db_->InTransaction());
}

// Without T03_LOCAL the locality query fails, and opening a file that does not exist without
// TOpen::Create fails as well; both throw TAreaDbError.
TEST_F(AreaListTest, ADatabaseErrorIsThrown) {
  db_->Execute("DROP TABLE T03_LOCAL");
  EXPECT_THROW(Build(true, 13, "東京都", CheckedAt(4, {1})), TAreaDbError);
  EXPECT_THROW(TAreaDb(dir_.Path() / "missing.db"), TAreaDbError);
}

// Reads the database in the install directory's db folder rather than a fixture, so its
// expectations describe the delivered data.
TEST(DeliveredAreaData, HoldsThePrefecturesAndTheCitiesWithTheirCodes) {
  const std::filesystem::path dbDir = std::filesystem::path(MINASERU_INSTALL_DIR) / "db";
  TAreaDb db(dbDir / "msr_data.db");
  EXPECT_EQ(AreaListItems(db, 0).size(), 47u);
  const TStringList tokyo = AreaListItems(db, 13);
  ASSERT_GE(tokyo.size(), 3u);
  EXPECT_EQ(TStringList(tokyo.begin(), tokyo.begin() + 3), SjisList({"千代田区", "中央区", "港区"}));

  // Shape is left at its default; the expected rows are city rows with full-precision coordinates.
  TAreaChoice choice;
  choice.SelectedIndex = 13;
  choice.SelectedText = Sjis("東京都");
  choice.Checked = CheckedAt(tokyo.size(), {1, 2, 3});
  TStringList workList;
  BuildWorkList(db, choice, workList);
  EXPECT_EQ(workList,
            SjisList({"東京都,千代田区,13101,35.69388889,139.7536111", "東京都,中央区,13102,35.67083333,139.7722222",
                      "東京都,港区,13103,35.65805556,139.7516667"}));

  // Designated cities are split into their wards, named without a blank.
  const TStringList hokkaido = AreaListItems(db, 1);
  EXPECT_EQ(hokkaido[0], Sjis("札幌市中央区"));
  EXPECT_EQ(std::count(hokkaido.begin(), hokkaido.end(), Sjis("札幌市")), 0);

  // siku.txt sits beside the database and holds lines of area, city name and code.
  TTextLines codes;
  ASSERT_TRUE(LoadLines(dbDir / "siku.txt", codes));
  EXPECT_EQ(codes.size(), 1896u);
  EXPECT_EQ(codes[0], Sjis("1,札幌市中央区,01101"));
}

}  // namespace
