/*
 * Tests the center reader end to end against the local HTTP test site. For each city entry the
 * reader is expected to request a search page, follow its map link's lat and lon to a list page,
 * use the list's hit count to decide whether to read the entries, pick entries by address and ID,
 * then fetch each chosen detail page and write one 16-column CSV row. SetUp points both hosts at
 * the shared test site and empties its pages and request log, so each test serves only the pages
 * it needs. The tests then check the CSV output, the requested targets, the last status caption in
 * the job's log and how many connections were opened.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/AppDir.h"
#include "common/SiteSettings.h"
#include "tests/support/Csv.h"
#include "tests/support/Pages.h"
#include "tests/support/Platform.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJob.h"
#include "tests/support/TestSites.h"
#include "worker/job/FetchJob.h"
#include "worker/readers/YamatoCenters.h"

namespace {

// The search target for city code 13101, which the reader requests first for the default entry.
const char kSearch13101[] = "/p/yamato01/search.htm?&type=AddrL&adcd=13101";
// The list target that ServeCity's map link (lat 35.6, lon 139.7, adcd 13101) must lead to, with a
// fixed radius and jkn value added.
const char kList13101[] = "/p/yamato01/nlist.htm?radius=50000&lat=35.6&lon=139.7&adcd=13101&jkn=COL_01%3A1";

class YamatoCentersTest : public ::testing::Test {
 protected:
  // The app dir is a fresh temp dir per test. The pages and the request log are cleared because
  // HttpSite is shared by every test, and earlier pages or requests would otherwise leak into
  // counts such as DetailRequests. Entries are Shift_JIS, as the job reads them.
  void SetUp() override {
    SetAppDir(dir_.Path());
    TSiteSettings site;
    site.YamatoSearchHost = HttpSite().HostPort();
    site.YamatoListHost = HttpSite().HostPort();
    site.PauseMs = 0;
    TestSite() = site;
    HttpSite().ClearPages();
    HttpSite().ClearRequests();
    host_.Kind = ListingKind::YamatoCenters;
    host_.OutputPath = dir_.Path() / "centers.csv";
    host_.Entries = {Sjis("東京都,千代田区,13101,35.69,139.75")};
  }
  // Puts back default settings so later tests do not inherit the test site's hosts or the zero
  // pause.
  void TearDown() override { TestSite() = TSiteSettings{}; }

  // Serves UTF-8 text as the EUC-JP page the carrier sends (the Microsoft
  // variant writes "－" and "～" the way such pages do).
  static void Serve(const std::string& target, const std::string& utf8) {
    HttpSite().SetPage(target, Utf8ToCharset(utf8, "EUC-JP-MS"));
  }
  static void ServeFile(const std::string& target, const std::string& file) {
    // The test data files are UTF-8 and are re-encoded on the way out, like any other served text.
    Serve(target, ReadFileBytes(TestDataPath("yamato-centers/" + file)));
  }

  // One city (千代田区) whose list page holds `listLines` after the hit count.
  static void ServeCity(const std::string& hitCount, const std::vector<std::string>& listLines) {
    // The map link's lat, lon and adcd are the values that kList13101 carries, so the list page is
    // served at the target the reader builds.
    Serve(kSearch13101, "<a href=\"/p/yamato01/nmap.htm?lat=35.6&lon=139.7&adcd=13101\">map</a>\n");
    // The hit count sits alone on its line inside the kyotenListPage cell. The entries follow
    // after the table.
    std::vector<std::string> list = {"<table>", "<td class=\"kyotenListPage\">", hitCount, "</td>", "</table>"};
    list.insert(list.end(), listLines.begin(), listLines.end());
    list.push_back("</body>");
    Serve(kList13101, JoinLines(list));
  }

  // A list entry for a center with the address line shown on the list.
  static std::vector<std::string> Entry(const std::string& id, const std::string& address) {
    // The address line inside kyotenListData is what the reader compares with the city, and the ID
    // is the path piece after "dtl/".
    return {"<a href=\"/p/yamato01/dtl/" + id + "/\">center</a>", "<div class=\"kyotenListData\">", address, "</div>"};
  }

  void RunJob() { ::RunJob(host_); }

  std::string Output() const { return ReadFileBytes(host_.OutputPath); }
  std::vector<std::vector<std::string>> Rows() const { return CsvRowsUtf8(Output()); }

  // rfind with position 0 is a starts-with test, so only detail-page targets are kept, in request
  // order.
  std::vector<std::string> DetailRequests() const {
    std::vector<std::string> details;
    for (const std::string& target : HttpSite().Targets()) {
      if (target.rfind("/p/yamato01/dtl/", 0) == 0) details.push_back(target);
    }
    return details;
  }

  // The second status label as last shown, in UTF-8.
  std::string LastCounts() const { return LastCounts(host_); }
  // Caption log entries have the form "caption <first> | <second>". The text after the first " | "
  // of the last such entry is converted from CP932. If no caption was logged, the result is empty,
  // and the cases that expect "" rely on that.
  static std::string LastCounts(const TTestJob& host) {
    std::string last;
    for (const std::string& entry : host.Log()) {
      if (entry.rfind("caption ", 0) == 0) last = Cp932ToUtf8(entry.substr(entry.find(" | ") + 3));
    }
    return last;
  }

  TTempDir dir_;
  TTestJob host_;
};

// Three detail IDs are served for two cities. Exactly three detail requests means a center listed
// in both cities is fetched only once.
TEST_F(YamatoCentersTest, TwoCitiesGiveTheGoldenFileAndASharedCenterOnce) {
  ServeFile(kSearch13101, "search-13101.html");
  ServeFile("/p/yamato01/search.htm?&type=AddrL&adcd=13102", "search-13102.html");
  ServeFile("/p/yamato01/nlist.htm?radius=50000&lat=35.694003&lon=139.753595&adcd=13101&pos=1&jkn=COL_01%3A1",
            "list-13101.html");
  ServeFile("/p/yamato01/nlist.htm?radius=50000&lat=35.670651&lon=139.771861&adcd=13102&pos=1&jkn=COL_01%3A1",
            "list-13102.html");
  for (const char* id : {"01A001", "01B002", "01C003"}) {
    ServeFile(std::string("/p/yamato01/dtl/") + id + "/", std::string("dtl-") + id + ".html");
  }
  // The coordinates match the lat and lon in the served list targets, so each city's map link
  // leads to a page that exists.
  host_.Entries = {Sjis("東京都,千代田区,13101,35.694003,139.753595"),
                   Sjis("東京都,中央区,13102,35.670651,139.771861")};
  // Rows carry the detail URL, which includes the test site's port. WithHost is given the golden
  // text and that host:port, so the comparison does not depend on the port.
  const std::string golden =
      WithHost(ReadFileBytes(TestDataPath("yamato-centers/golden-two-cities.csv")), HttpSite().HostPort());

  RunJob();
  EXPECT_EQ(Output(), golden);
  EXPECT_EQ(host_.JobResult, TJobResult::Rows);
  EXPECT_EQ(DetailRequests().size(), 3u);
  EXPECT_EQ(LastCounts(), "3件 取得中 (2/2)");
  // Search, list and detail pages share one kept-alive connection.
  EXPECT_EQ(HttpSite().Connections(), 1u);

  // A new job starts with no centers seen.
  TTestJob second;
  // The second job uses the same entries but its own output path, so both files can be compared
  // with the same golden text.
  second.Kind = ListingKind::YamatoCenters;
  second.Entries = host_.Entries;
  second.OutputPath = dir_.Path() / "again.csv";
  ::RunJob(second);
  EXPECT_EQ(ReadFileBytes(second.OutputPath), golden);
  EXPECT_EQ(HttpSite().Connections(), kWinInet ? 1u : 2u);  // its own connection, but for WinINet's
}

TEST_F(YamatoCentersTest, WithoutAMapLinkNoListIsRequested) {
  // The search page has a list link but a broken map link. The reader is expected to stop after
  // the search page, with no rows and no result.
  Serve(kSearch13101,
        "<p><a href=\"/p/yamato01/list.htm?adcd=13101\">list</a></p>\n"
        "<a href=\"/p/yamato01/nmap.htm?lat=1\n");  // a map link without its closing quote
  RunJob();
  EXPECT_EQ(HttpSite().Targets(), std::vector<std::string>{kSearch13101});
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(host_.JobResult, TJobResult::None);
}

// Each case varies only the text in the hit-count cell. "details" is how many detail pages the job
// must request.
TEST_F(YamatoCentersTest, TheHitCountGatesAndLabelsTheList) {
  struct Case {
    const char* hitCount;
    std::string counts;  // the last label: found, processed, total
    std::size_t details;
  };
  const Case cases[] = {
      {"1～10/23件中", "1件 取得中 (1/5)", 1},
      {"/3件中", "1件 取得中 (1/3)", 1},
      {"1～10/多数件中", "", 0},  // not a number: no entry is looked at
      {"23件", "", 0},            // no "/"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hitCount);
    // Each case gets a new job so its log and result start empty. The request log is cleared so
    // DetailRequests counts only this case. ServeCity overwrites the same two pages every time.
    TTestJob host;
    host.Kind = ListingKind::YamatoCenters;
    host.Entries = host_.Entries;
    host.OutputPath = host_.OutputPath;
    HttpSite().ClearRequests();
    ServeCity(c.hitCount, Entry("01A001", "東京都千代田区丸の内"));
    Serve("/p/yamato01/dtl/01A001/", "<p>x</p>\n");
    ::RunJob(host);
    EXPECT_EQ(LastCounts(host), c.counts);
    EXPECT_EQ(DetailRequests().size(), c.details);
  }
}

TEST_F(YamatoCentersTest, ListEntriesAreFilteredByAddressAndId) {
  std::vector<std::string> list;
  // There are four entries, and the last two differ only in the case of the ID.
  for (const auto& entry : {Entry("01A001", "東京都中央区銀座"), Entry("01B002", "<span>　</span>"),
                            Entry("01C003", "東京都千代田区外神田"), Entry("01c003", "東京都千代田区外神田")}) {
    list.insert(list.end(), entry.begin(), entry.end());
  }
  // A link whose pieces end with "dtl" gives no ID.
  list.push_back("<a class=\"x\" href=/p/yamato01/dtl/");
  ServeCity("1～5/5件中", list);
  RunJob();
  // 01A001 is in another ward; 01B002 has a blank address; 01c003 was seen as 01C003.
  EXPECT_EQ(DetailRequests(), (std::vector<std::string>{"/p/yamato01/dtl/01C003/"}));
  // Five is the hit count in the cell, and the list holds five links counting the broken one, but
  // only one center is found.
  EXPECT_EQ(LastCounts(), "1件 取得中 (5/5)");
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "01C003");
}

// Runs a one-center job whose detail page is `lines` and returns its row.
class YamatoCenterDetailTest : public YamatoCentersTest {
 protected:
  // An entry with an empty address still reaches its detail page, since every case below gets a
  // 16-column row from it.
  std::vector<std::string> RowOf(const std::vector<std::string>& lines) {
    ServeCity("1/1件中", Entry("01A001", ""));
    Serve("/p/yamato01/dtl/01A001/", JoinLines(lines));
    TTestJob host;
    host.Kind = ListingKind::YamatoCenters;
    host.Entries = host_.Entries;
    host.OutputPath = host_.OutputPath;
    ::RunJob(host);
    const auto rows = CsvRowsUtf8(ReadFileBytes(host.OutputPath));
    // Anything but exactly one row gives an empty vector, so the callers' size assertion fails
    // instead of indexing past the end.
    return rows.size() == 1 ? rows[0] : std::vector<std::string>();
  }
};

// Columns as used below: 0 ID, 1 name, 4 postal mark, 5 address, 6 hours, 8 services, 9 contact
// name, 10 TEL, 11 FAX, 12 phone hours, 13 and 14 coordinates, 15 detail URL.
TEST_F(YamatoCenterDetailTest, LabelValuesArePostProcessedByColumn) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::map<int, std::string> expected;  // column -> value
  };
  // The same two value lines serve two labels: the hours column turns "?" into "～" and joins the
  // lines with "、", while TEL keeps "?" and joins them with a blank.
  const std::vector<std::string> twoLines = {"<td>", "平日 8:00?21:00<br>", "土日 9:00?18:00", "</td>"};
  // Puts a <th> label before the value lines and closes the row with </tr>.
  const auto labelled = [&](const std::string& label, std::vector<std::string> value) {
    value.insert(value.begin(), "<th>" + label + "</th>");
    value.push_back("</tr>");
    return value;
  };
  // Twenty-one value lines follow the label, and first19 is "s1、s2、…、s19", so lines s20 and s21
  // are dropped.
  std::vector<std::string> longValue = {"<th>サービス</th>"};
  for (int i = 1; i <= 21; ++i) longValue.push_back("s" + std::to_string(i));
  longValue.push_back("</td>");
  std::string first19 = "s1";
  for (int i = 2; i <= 19; ++i) first19 += "、s" + std::to_string(i);

  const Case cases[] = {
      {"postal mark split off, digits normalised",
       labelled("住所", {"<td>", "〒100-0001 東京都千代田区１丁目", "</td>"}),
       {{4, "〒100-0001"}, {5, "東京都千代田区1丁目"}}},
      {"no postal mark",
       labelled("住所", {"<td>", "東京都千代田区１－２", "</td>"}),
       {{4, ""}, {5, "東京都千代田区1-2"}}},
      {"hours lines joined by 、 with ? made ～",
       labelled("営業時間", twoLines),
       {{6, "平日 8:00～21:00、土日 9:00～18:00"}}},
      {"TEL lines joined by a blank, ? kept", labelled("TEL", twoLines), {{10, "平日 8:00?21:00 土日 9:00?18:00"}}},
      {"phone hours stop at the regional note",
       labelled("電話受付時間", {"<td>", "9:00?18:00", "地域や時間帯により異なります", "10:00", "</td>"}),
       {{12, "9:00～18:00"}}},
      {"a regional note on the first line is taken whole",
       labelled("電話受付時間", {"<td>", "地域や時間帯により異なります", "</td>"}),
       {{12, "地域や時間帯により異なります"}}},
      {"lower-case label", labelled("tel", {"<td>0120-01-9625</td>"}), {{10, "0120-01-9625"}}},
      {"label with blanks", labelled("住所 &nbsp;  ", {"東京都港区"}), {{5, ""}}},
      {"label with trailing blanks", {"<th>住所   </th>", "東京都港区", "</td>", "</tr>"}, {{5, "東京都港区"}}},
      {"unknown label skipped", labelled("備考", {"<td>駐車場なし</td>"}), {{2, ""}, {3, ""}}},
      {"only 19 lines of a value", longValue, {{8, first19}}},
      {"a later row of a label replaces the earlier",
       {"<th>FAX</th>", "03-1", "</td>", "<th>FAX</th>", "03-2", "</td>", "</tr>"},
       {{11, "03-2"}}},
      {"a cell on the last line is never read", {"<p>x</p>", "<th>FAX</th>", "03-0000-0000"}, {{11, ""}}},
      {"a double quote in a value", labelled("連絡先名称", {"\"本店\"　窓口"}), {{9, "\"本店\" 窓口"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpSite().ClearRequests();
    const std::vector<std::string> row = RowOf(c.lines);
    ASSERT_EQ(row.size(), 16u);
    // Only the listed columns are checked. Every other column may hold anything.
    for (const auto& [column, value] : c.expected) EXPECT_EQ(row[column], value) << "column " << column;
    EXPECT_EQ(row[0], "01A001");
    // Column 15 is the detail page's full URL on the test site.
    EXPECT_EQ(row[15], "http://" + HttpSite().HostPort() + "/p/yamato01/dtl/01A001/");
  }
}

// Expected values computed outside this code, with Python floats (IEEE
// doubles, same order of operations) printed with '%.15g':
//   a = lat - lat*0.00010695 + lon*0.000017464 + 0.0046017
//   b = lon - lat*0.000046038 - lon*0.000083043 + 0.01004
TEST_F(YamatoCenterDetailTest, CoordinatesAreConvertedToTheWorldDatum) {
  // A worked case is p('35','140'). Latitude is 35 − 0.00374325 + 0.00244496 + 0.0046017 =
  // 35.00330341, and longitude is 140 − 0.00161133 − 0.01162602 + 0.01004 = 139.99680265. The last
  // three cases give empty columns: a missing ")", a zero latitude or a non-number latitude.
  struct Case {
    std::string coordinateLine;
    std::string lat, lon;
  };
  const Case cases[] = {
      {"ZdcEmapInit('35.6812','139.7671');", "35.6844264882944", "139.763890629629"},
      {"p('43.0621','141.3544')", "43.0645648216466", "141.350719013601"},
      {"p('26.2124', '127.6809')", "26.2164281030576", "127.67913022855"},
      {"p('35','140')", "35.00330341", "139.99680265"},
      {"p('35.6812','139.7671';", "", ""},  // no ")": the longitude stays 0
      {"p('0','139.7671')", "", ""},
      {"p('north','139.7671')", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coordinateLine);
    HttpSite().ClearRequests();
    // Every case carries an icon line and an <h2> name with an ideographic space, which column 1
    // turns into an ASCII space.
    const std::vector<std::string> row =
        RowOf({c.coordinateLine, "<img src=\"icon.gif?icon_id=YTC01\">", "<h2>センター　名</h2>"});
    ASSERT_EQ(row.size(), 16u);
    EXPECT_EQ(row[1], "センター 名");
    EXPECT_EQ(row[13], c.lat);
    EXPECT_EQ(row[14], c.lon);
  }
}

// A stop that comes while a detail page is read would leave its row with
// holes: the page gives none, and the list goes no further.
TEST_F(YamatoCentersTest, ACancelDuringADetailPageWritesNoRowOfItAndStopsTheList) {
  // There are two entries with empty addresses, and only the first detail page is served with
  // content.
  std::vector<std::string> list;
  for (const char* id : {"01A001", "01B002"}) {
    const auto entry = Entry(id, "");
    list.insert(list.end(), entry.begin(), entry.end());
  }
  ServeCity("1～2/2件中", list);
  Serve("/p/yamato01/dtl/01A001/",
        "p('35','140')\n<img src=\"i.gif?icon_id=YTC\">\n<h2>名前</h2>\n<th>営業所名</th>\n<td>x</td>\n</tr>\n");
  // The page source wraps the network pages with host_.Stop and "/dtl/". The expectations show the
  // job asked to stop after the first detail page: no second detail request, no row and no result.
  TNetworkPageSource network = NetworkPages(host_);
  TStopAfterPage pages(network, host_.Stop, "/dtl/");
  ::RunJob(host_, &pages);
  EXPECT_EQ(DetailRequests(), std::vector<std::string>{"/p/yamato01/dtl/01A001/"});
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(host_.JobResult, TJobResult::None);
}

}  // namespace
