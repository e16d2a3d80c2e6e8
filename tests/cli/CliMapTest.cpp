// minaseru-cli map: where the page goes, what it is made of in every
// format, and what it refuses. What the page shows in a browser is
// MapPageTest.py's.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CliRunner.h"
#include "common/CodePage.h"
#include "common/PathText.h"
#include "tests/support/TempDir.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/RowSink.h"
#include "worker/results/LeafletAssets.h"
#include "worker/results/MapPage.h"

namespace {

namespace fs = std::filesystem;

// A parcel center's row (UTF-8): its name and position.
std::vector<std::string> Center(const std::string& name, const std::string& latitude, const std::string& longitude) {
  std::vector<std::string> row(Listing(ListingKind::YamatoCenters).ColumnsUtf8.size());
  row[1] = name;
  row[5] = "東京都千代田区丸の内1-1";
  row[13] = latitude;
  row[14] = longitude;
  return row;
}

class CliMapTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, TOutputFormat format, const std::vector<std::vector<std::string>>& rows) {
    const fs::path path = dir_.Path() / PathFromUtf8(name);
    const auto sink = MakeRowSink(format, ListingKind::YamatoCenters);
    EXPECT_TRUE(sink->Create(path));
    for (const auto& row : rows) {
      std::vector<std::string> sjis;
      for (const std::string& field : row) sjis.push_back(Utf8ToCp932(field));
      EXPECT_TRUE(sink->WriteRow(sjis));
    }
    EXPECT_TRUE(sink->Close());
    return path;
  }
  int Map(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    std::vector<std::string> all = {"map"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all, out_, err_, {});
  }
  // No page and no piece of one is left in the folder.
  void ExpectNoPage() const {
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      const std::string name = PathToUtf8(entry.path().filename());
      EXPECT_EQ(name.find(".map.html"), std::string::npos) << name;
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    }
  }

  TTempDir dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliMapTest, ThePageIsNamedAfterTheWholeNameOfItsResult) {
  const struct {
    const char* result;
    const char* page;
  } cases[] = {
      {"東京.csv", "東京.csv.map.html"},
      {"data.geojson", "data.geojson.map.html"},
      {"v1.2/centers", "v1.2/centers.map.html"},
      {"a.b.csv", "a.b.csv.map.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(MapPagePath(PathFromUtf8(c.result)), PathFromUtf8(c.page));
  }
}

// Every format gives the same page: Leaflet in it, the rows as UTF-8
// whatever the file's encoding, one marker per row with a position.
TEST_F(CliMapTest, WritesThePageBesideTheResult) {
  const std::vector<std::vector<std::string>> rows = {Center("丸の内センター", "35.68", "139.76"),
                                                      Center("位置なしセンター", "", ""),
                                                      Center("範囲外センター", "135.68", "139.76")};
  for (const TOutputFormatInfo& format : OutputFormats()) {
    SCOPED_TRACE(format.CliName);
    const fs::path result = Write(std::string("結果") + format.Extension, format.Format, rows);
    ASSERT_EQ(Map({PathToUtf8(result)}), kExitRows) << err_.str();
    const fs::path page = dir_.Path() / PathFromUtf8(std::string("結果") + format.Extension + ".map.html");
    EXPECT_EQ(out_.str(), PathToUtf8(page) + "\n3 件（地図に表示 1 件、印 1 個、地図に表示できない 2 件）\n");
    const std::string html = ReadFileBytes(page);
    EXPECT_NE(html.find(LeafletScript()), std::string::npos);
    EXPECT_NE(html.find(LeafletStylesheet()), std::string::npos);
    EXPECT_NE(html.find(PathToUtf8(result.filename())), std::string::npos);
    EXPECT_NE(html.find("\"markers\":[[35.68,139.76]]"), std::string::npos);
    EXPECT_NE(html.find("\"cells\":[\"位置なしセンター\""), std::string::npos);
    EXPECT_NE(html.find("宅急便センター 3件"), std::string::npos);
    fs::remove(page);
  }
  // -o names the page.
  const fs::path result = Write("centers.csv", TOutputFormat::Csv, rows);
  ASSERT_EQ(Map({PathToUtf8(result), "-o", PathToUtf8(dir_.Path() / PathFromUtf8("地図.html"))}), kExitRows)
      << err_.str();
  EXPECT_TRUE(fs::is_regular_file(dir_.Path() / PathFromUtf8("地図.html")));
}

// Each kind has the columns its page shows: a result without rows is a
// page without markers.
TEST_F(CliMapTest, EveryKindMakesAPage) {
  for (const char* header :
       {"header-yamato-centers.csv", "header-yamato-area-stores.csv", "header-sagawa-branches.csv"}) {
    SCOPED_TRACE(header);
    const fs::path result = dir_.Path() / header;
    fs::copy_file(TestDataPath(header), result, fs::copy_options::overwrite_existing);
    ASSERT_EQ(Map({PathToUtf8(result)}), kExitRows) << err_.str();
    EXPECT_NE(ReadFileBytes(MapPagePath(result)).find("\"markers\":[],"), std::string::npos);
  }
}

// Bad input is refused with the reason and exit status 4, like diff; an
// earlier page stays as it was, and nothing is left behind.
TEST_F(CliMapTest, RefusesWhatItCannotShow) {
  const fs::path result = Write("centers.csv", TOutputFormat::Csv, {Center("丸の内センター", "35.68", "139.76")});
  const fs::path foreign = dir_.Path() / "foreign.csv";
  std::ofstream(foreign, std::ios::binary) << "\"a\",\"b\"\r\n\"1\",\"2\"\r\n";
  const fs::path open = dir_.Path() / "open.csv";
  std::ofstream(open, std::ios::binary) << ReadFileBytes(result) << "\"01B002\",\"open\r\n";
  const fs::path folder = dir_.Path() / "folder.map.html";
  fs::create_directory(folder);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {"an unreadable file", {PathToUtf8(dir_.Path() / "missing.csv")}, "読めません"},
      {"a header that is not a result's", {PathToUtf8(foreign)}, "取得結果のファイルではありません"},
      {"a quote that never closes", {PathToUtf8(open)}, "引用符が閉じていません"},
      {"the page over its result", {PathToUtf8(result), "-o", PathToUtf8(result)}, "読み込むファイルと同じ"},
      {"the page a folder", {PathToUtf8(result), "-o", PathToUtf8(folder)}, "通常のファイルではありません"},
      {"centers for centers", {PathToUtf8(result), "--centers", PathToUtf8(result)}, "エリア別直営店一覧だけ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Map(c.args), kExitRefused);
    EXPECT_EQ(err_.str().rfind("minaseru-cli map: ", 0), 0u) << err_.str();
    EXPECT_NE(err_.str().find(c.why), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }
  EXPECT_TRUE(fs::is_directory(folder));
  fs::remove(folder);
  ExpectNoPage();
  EXPECT_EQ(ReadFileBytes(result).substr(0, 4), "\"ID\"");

  // A bad result leaves an earlier page as it was.
  const fs::path page = dir_.Path() / "open.csv.map.html";
  std::ofstream(page, std::ios::binary) << "an earlier page";
  EXPECT_EQ(Map({PathToUtf8(open)}), kExitRefused);
  EXPECT_EQ(ReadFileBytes(page), "an earlier page");
}

#if !defined(_WIN32)
// A Linux file name is bytes: one that is no UTF-8 reaches the page's
// title as replacement characters, never as bytes the page would misread.
TEST_F(CliMapTest, AFileNameThatIsNoUtf8IsShownReplaced) {
  const fs::path result = dir_.Path() / "\x93\x8C\x8B\x9E.csv";  // 東京 in Shift_JIS
  fs::copy_file(Write("centers.csv", TOutputFormat::Csv, {Center("丸の内センター", "35.68", "139.76")}), result);
  ASSERT_EQ(Map({PathToUtf8(result)}), kExitRows) << err_.str();
  const std::string html = ReadFileBytes(MapPagePath(result));
  EXPECT_NE(html.find("<title>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.csv</title>"), std::string::npos);
  EXPECT_TRUE(IsWellFormedUtf8(html));
}
#endif

}  // namespace
