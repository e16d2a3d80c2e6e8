#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "common/AppDir.h"
#include "common/SiteSettings.h"
#include "tests/support/Csv.h"
#include "tests/support/Pages.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJob.h"
#include "tests/support/TestSites.h"
#include "worker/job/FetchJob.h"
#include "worker/readers/SagawaBranches.h"

namespace {

const char kSearchPath[] = "/branch_search/";
const char kLocate[] = "/branch_search/locate/?kyoten_id=";

// "\uXXXX" escapes of UTF-8 text (characters of the basic plane), as the
// branch search writes non-ASCII text.
std::string Escaped(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned code = b;
    std::size_t length = 1;
    if (b >= 0xE0) {
      code = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      length = 3;
    } else if (b >= 0xC0) {
      code = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      length = 2;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", code);
      out += buffer;
    }
    i += length;
  }
  return out;
}

class SagawaBranchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(dir_.Path());
    TSiteSettings site;
    site.SagawaHost = HttpsSite().HostPort();
    site.CaFile = HttpsCertificateFile();
    site.PauseMs = 0;
    TestSite() = site;
    HttpsSite().ClearPages();
    HttpsSite().ClearRequests();
    host_.Kind = ListingKind::SagawaBranches;
    host_.OutputPath = dir_.Path() / "branches.csv";
    host_.Entries = {Sjis("東京都,千代田区,13101,35.6,139.7")};
  }
  void TearDown() override { TestSite() = TSiteSettings{}; }

  static void Answer(const std::string& shk, const std::string& json) {
    HttpsSite().SetFormAnswer(kSearchPath, {{"tod", "東京都"}, {"shk", shk}}, json);
  }
  static void ServeBranch(const std::string& id, const std::string& utf8) { HttpsSite().SetPage(kLocate + id, utf8); }
  static std::string FixtureText(const std::string& file) {
    return ReadFileBytes(TestDataPath("sagawa-branches/" + file));
  }

  TTestJob& NewHost() {
    extraHosts_.push_back(std::make_unique<TTestJob>());
    TTestJob& host = *extraHosts_.back();
    host.Kind = host_.Kind;
    host.Entries = host_.Entries;
    host.OutputPath = host_.OutputPath;
    return host;
  }

  static std::vector<std::string> DetailRequests() {
    std::vector<std::string> ids;
    for (const std::string& target : HttpsSite().Targets()) {
      if (target.rfind(kLocate, 0) == 0) ids.push_back(target.substr(std::string(kLocate).size()));
    }
    return ids;
  }

  static std::string LastCounts(const TTestJob& host) {
    std::string last;
    for (const std::string& entry : host.Log()) {
      if (entry.rfind("caption ", 0) == 0) last = Cp932ToUtf8(entry.substr(entry.find(" | ") + 3));
    }
    return last;
  }

  TTempDir dir_;
  TTestJob host_;
  std::vector<std::unique_ptr<TTestJob>> extraHosts_;
};

TEST_F(SagawaBranchesTest, TwoCitiesGiveTheGoldenFileAndTheExactSearchRequest) {
  Answer("千代田区", FixtureText("answer-13101.json"));
  Answer("中央区", FixtureText("answer-13102.json"));
  for (const char* id : {"0311", "0312", "0313", "0314"}) {
    ServeBranch(id, FixtureText(std::string("branch-") + id + ".html"));
  }
  host_.Entries = {Sjis("東京都,千代田区,13101,35.6,139.7"), Sjis("東京都,中央区,13102,35.67,139.77")};
  RunJob(host_);

  EXPECT_EQ(ReadFileBytes(host_.OutputPath),
            WithHost(ReadFileBytes(TestDataPath("sagawa-branches/golden-two-cities.csv")), HttpsSite().HostPort()));
  EXPECT_EQ(DetailRequests(), (std::vector<std::string>{"0311", "0313", "0312", "0314"}));
  EXPECT_EQ(host_.JobResult, TJobResult::Rows);
  // The server ends the connection after each HTTP/1.0 search; the branch
  // pages after it share one: two searches, three connections.
  EXPECT_EQ(HttpsSite().Connections(), 3u);

  const auto requests = HttpsSite().Requests();
  ASSERT_FALSE(requests.empty());
  const TRecordedRequest& post = requests[0];
  EXPECT_EQ(post.Method, "POST");
  EXPECT_EQ(post.Target, "/branch_search/");
  EXPECT_EQ(post.Version, "HTTP/1.0");
  EXPECT_EQ(post.Body,
            "&lat=35.6&lon=139.7&store_type=1%2C2%2C3&tod=%E6%9D%B1%E4%BA%AC%E9%83%BD"
            "&shk=%E5%8D%83%E4%BB%A3%E7%94%B0%E5%8C%BA");
  EXPECT_EQ(post.Header("Referer"), "https://" + HttpsSite().HostPort() + "/branch_search/");
  EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(post.Header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(post.Header("Accept"), "application/json, text/javascript, */*; q=0.01");
  EXPECT_EQ(post.Header("Accept-Encoding"), "none");
}

TEST_F(SagawaBranchesTest, TheAnswerIsReadPieceByPiece) {
  const std::string city = Escaped("東京都千代田区丸の内");
  const std::string other = Escaped("東京都中央区銀座");
  const auto record = [](const std::string& idMember, const std::string& address) {
    return "{\"type\":\"1\"," + idMember + ",\"name\":\"x\",\"addr\":\"" + address + "\"}";
  };
  std::string seven = "[";
  for (int i = 1; i <= 7; ++i)
    seven += (i > 1 ? "," : "") + record("\"kyoten_id\":\"B" + std::to_string(i) + "\"", city);
  seven += "]";
  std::string three = "[";
  for (int i = 1; i <= 3; ++i)
    three += (i > 1 ? "," : "") + record("\"kyoten_id\":\"C" + std::to_string(i) + "\"", city);
  three += "]";

  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> fetched;
    std::string counts;  // the last progress label
  };
  const Case cases[] = {
      {"a name piece at index 1 gives no id",
       "[{\"kyoten_id\":\"A1\",\"name\":\"x\",\"addr\":\"" + city + "\"}]",
       {},
       "0/0件 取得中"},
      {"a name piece at index 2 does", "[" + record("\"kyoten_id\":\"A1\"", city) + "]", {"A1"}, "1/1件 取得中"},
      {"an id carried over from a record not taken",
       "[" + record("\"kyoten_id\":\"A1\"", other) + "," + record("\"code\":\"Z9\"", city) + "]",
       {"A1"},
       "1/1件 取得中"},
      {"seven matches fetch five", seven, {"B1", "B2", "B3", "B4", "B5"}, "5/5件 取得中"},
      {"three matches fetch three", three, {"C1", "C2", "C3"}, "3/3件 取得中"},
      {"a duplicated id is fetched twice",
       "[" + record("\"kyoten_id\":\"D1\"", city) + "," + record("\"kyoten_id\":\"D1\"", city) + "]",
       {"D1", "D1"},
       "2/2件 取得中"},
      {"an address is cut at a comma",
       "[" + record("\"kyoten_id\":\"E1\"", other + "," + city) + "]",
       {},
       "0/0件 取得中"},
      {"malformed UTF-8 on the first line",
       "[" + record("\"kyoten_id\":\"F1\"", city + "\xFF") + "]",
       {},
       "0/0件 取得中"},
      {"an empty answer", "", {}, "0/0件 取得中"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsSite().ClearPages();
    HttpsSite().ClearRequests();
    Answer("千代田区", c.answer + "\n[{\"second\":\"line\"}]\n");
    for (const char* id : {"A1", "B1", "B2", "B3", "B4", "B5", "C1", "C2", "C3", "D1", "E1", "F1"}) {
      ServeBranch(id, "<p>branch</p>\n");
    }
    TTestJob& host = NewHost();
    RunJob(host);
    EXPECT_EQ(DetailRequests(), c.fetched);
    EXPECT_EQ(LastCounts(host), c.counts);
    EXPECT_EQ(CsvRowsUtf8(ReadFileBytes(host.OutputPath)).size(), c.fetched.size());
  }
}

class SagawaBranchDetailTest : public SagawaBranchesTest {
 protected:
  // Runs a one-branch job whose detail page is `lines` and returns its row.
  std::vector<std::string> RowOf(const std::vector<std::string>& lines) {
    HttpsSite().ClearPages();
    Answer("千代田区",
           "[{\"type\":\"1\",\"kyoten_id\":\"0311\",\"name\":\"x\",\"addr\":\"" + Escaped("東京都千代田区") + "\"}]\n");
    ServeBranch("0311", JoinLines(lines, "\n"));
    TTestJob& host = NewHost();
    RunJob(host);
    const auto rows = CsvRowsUtf8(ReadFileBytes(host.OutputPath));
    return rows.size() == 1 ? rows[0] : std::vector<std::string>();
  }
};

TEST_F(SagawaBranchDetailTest, FieldsAreReadFromInputsAndLabelRows) {
  const auto labelled = [](const std::string& label, std::vector<std::string> value) {
    value.insert(value.begin(), "<th>" + label + "</th>");
    value.push_back("</tr>");
    value.push_back("</table>");
    return value;
  };
  const std::vector<std::string> hours = {
      "<td>",     "<table>", "<tr>",          "<th>平日</th>",        "<td>8:00～19:00</td>",
      "</tr>",    "<tr>",    "<th>土曜</th>", "<td>9:00～17:00</td>", "</tr>",
      "</table>", "</td>"};
  const std::vector<std::string> twoLines = {"<td>", "<th>千代田区</th>", "中央区", "</td>"};
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::map<int, std::string> expected;
  };
  // 35 and 140 degrees in milliseconds of arc; expected values computed with
  // Python: p = 126000000 * (1/3600000), l = 504000000 * (1/3600000), then
  // the two formulas, printed with '%.15g'.
  const Case cases[] = {
      {"coordinates of 35 and 140 degrees",
       {"<input name=\"lat\" value=\"126000000\">", "<input name=\"lon\" value=\"504000000\">", "</body>"},
       {{15, "35.00330341"}, {16, "139.99680265"}}},
      {"a latitude of 0",
       {"<input name=\"lat\" value=\"0\">", "<input name=\"lon\" value=\"504000000\">", "</body>"},
       {{15, ""}, {16, ""}}},
      {"an input that closes with a blank and a slash",
       {"<input type=\"hidden\" name=\"name\" value=\"丸の内営業所\" />", "</body>"},
       {{1, "丸の内営業所 /"}}},
      {"an input without a value", {"<input type=\"hidden\" name=\"name\">", "</body>"}, {{1, ""}}},
      {"the postal mark at the start",
       labelled("住所", {"<td>", "〒100-0005<br>東京都千代田区丸の内１－１", "</td>"}),
       {{5, "〒100-0005"}, {6, "東京都千代田区丸の内１－１"}}},
      {"the postal mark further on",
       labelled("住所", {"<td>東京都港区〒105-0001</td>"}),
       {{5, "東京都港区"}, {6, "〒105-0001"}}},
      {"no postal mark", labelled("住所", {"<td>東京都港区芝公園</td>"}), {{5, ""}, {6, "東京都港区芝公園"}}},
      {"hours rows join their day lines with 、",
       labelled("お荷物お持ち込み受付時間（当日配送分）", hours),
       {{7, "平日8:00～19:00、土曜9:00～17:00"}}},
      {"other rows join lines with a blank", labelled("担当集配地域", twoLines), {{13, "千代田区 中央区"}}},
      {"the same lines under an hours row", labelled("営業所受取サービス受付時間", twoLines), {{9, "千代田区中央区"}}},
      {"list items joined by 、",
       labelled("ご利用可能サービス", {"<ul><li>飛脚宅配便</LI><li>飛脚クール便</li></ul>"}),
       {{4, "飛脚宅配便、飛脚クール便"}}},
      {"a label that is not listed", labelled("営業日", {"<td>月～土</td>"}), {{2, ""}, {14, ""}}},
      {"the last line is never read", {"<th>備考</th>", "駐車場あり"}, {{14, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsSite().ClearRequests();
    const std::vector<std::string> row = RowOf(c.lines);
    ASSERT_EQ(row.size(), 18u);
    for (const auto& [column, value] : c.expected) EXPECT_EQ(row[column], value) << "column " << column;
    EXPECT_EQ(row[0], "0311");
    EXPECT_EQ(row[17], "https://" + HttpsSite().HostPort() + kLocate + "0311");
  }
}

TEST(ConvertToWorldDatum, TakesWholeMillisecondsOfArcOnly) {
  EXPECT_EQ(ConvertToWorldDatum("126000000", "504000000"), "35.00330341,139.99680265");
  // 128452320 ms = 35.6812 degrees, 503161560 ms = 139.7671 (Python, as above).
  EXPECT_EQ(ConvertToWorldDatum("128452320", "503161560"), "35.6844264882944,139.763890629629");
  EXPECT_EQ(ConvertToWorldDatum("35.6812", "139.7671"), "");
  EXPECT_EQ(ConvertToWorldDatum("-1", "504000000"), "");
  EXPECT_EQ(ConvertToWorldDatum("", ""), "");
}

// A stop that comes while a branch page is read would leave its row with
// holes: the page gives none, and no later page is asked for.
TEST_F(SagawaBranchesTest, ACancelDuringABranchPageWritesNoRowOfIt) {
  const std::string city = Escaped("東京都千代田区");
  Answer("千代田区", "[{\"t\":\"1\",\"kyoten_id\":\"0311\",\"name\":\"x\",\"addr\":\"" + city +
                         "\"},{\"t\":\"1\",\"kyoten_id\":\"0313\",\"name\":\"y\",\"addr\":\"" + city + "\"}]\n");
  ServeBranch("0311", FixtureText("branch-0311.html"));
  ServeBranch("0313", FixtureText("branch-0313.html"));
  TNetworkPageSource network = NetworkPages(host_);
  TStopAfterPage pages(network, host_.Stop, "kyoten_id=");
  RunJob(host_, &pages);

  EXPECT_EQ(DetailRequests(), std::vector<std::string>{"0311"});
  EXPECT_TRUE(CsvRowsUtf8(ReadFileBytes(host_.OutputPath)).empty());
  EXPECT_EQ(host_.JobResult, TJobResult::None);
}

TEST_F(SagawaBranchesTest, AnUntrustedCertificateEndsTheJobAsUnreachable) {
  TSiteSettings site = TestSite();
  site.SagawaHost = UntrustedHttpsHostPort();
  TestSite() = site;
  RunJob(host_);
  EXPECT_EQ(host_.JobResult, TJobResult::SiteUnreachable);
  EXPECT_TRUE(CsvRowsUtf8(ReadFileBytes(host_.OutputPath)).empty());
  EXPECT_EQ(host_.FinalCalls, 1);
}

}  // namespace
