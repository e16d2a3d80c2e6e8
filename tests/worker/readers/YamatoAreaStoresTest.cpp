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

namespace {

const std::string kPath = "/sneko2/AddressListSearch?";
const std::string kDirect = "ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=001";

// A form page whose three hidden lines are the given ones.
std::vector<std::string> FormPage(const std::vector<std::string>& hiddenLines) {
  std::vector<std::string> page = {"<html>", "<body>", "<form name=\"frm\" action=\"/sneko2/AddressListSearch\">"};
  page.insert(page.end(), hiddenLines.begin(), hiddenLines.end());
  page.insert(page.end(), {"</form>", "</body>", "</html>"});
  return page;
}

std::string Hidden(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">";
}

class YamatoAreaStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(dir_.Path());
    TSiteSettings site;
    site.YamatoAddressHost = HttpSite().HostPort();
    site.PauseMs = 0;
    TestSite() = site;
    HttpSite().ClearPages();
    HttpSite().ClearRequests();
  }
  void TearDown() override { TestSite() = TSiteSettings{}; }

  // Serves UTF-8 text as the Shift_JIS page the carrier sends.
  static void Serve(const std::string& query, const std::string& utf8) {
    HttpSite().SetPage(kPath + query, Utf8ToCharset(utf8, "CP932"));
  }
  static void ServeFile(const std::string& query, const std::string& file) {
    Serve(query, ReadFileBytes(TestDataPath("yamato-area-stores/" + file)));
  }

  TTestJob& NewHost(TStringList entries) {
    hosts_.push_back(std::make_unique<TTestJob>());
    TTestJob& host = *hosts_.back();
    host.Kind = ListingKind::YamatoAreaStores;
    host.Entries = std::move(entries);
    host.OutputPath = dir_.Path() / ("stores" + std::to_string(hosts_.size()) + ".csv");
    return host;
  }
  static std::vector<std::string> Queries() {
    std::vector<std::string> queries;
    for (const std::string& target : HttpSite().Targets()) queries.push_back(target.substr(kPath.size()));
    return queries;
  }

  TTempDir dir_;
  std::vector<std::unique_ptr<TTestJob>> hosts_;
};

TEST_F(YamatoAreaStoresTest, ThreeLocalitiesGiveTheGoldenFile) {
  ServeFile(kDirect, "result-marunouchi.html");
  ServeFile("ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002", "form-otemachi-1.html");
  ServeFile("&ACTID=JSP_SNAL0040&MACHIAZACD=13101002002&SHF=1&BANCHI=&GOU=", "form-otemachi-2.html");
  ServeFile("&ACTID=JSP_SNAL0050&MACHIAZACD=13101002002&SHF=2&BANCHI=&GOU=", "result-otemachi.html");
  ServeFile("ACTID=JSP_SNAL0020&KEN=%93%8C%8B%9E%93s&SIK_NM=%90%E7%91%E3%93c%8B%E6&SIK_KN=%8A%DB%82%CC%93%E0&MACHI=003",
            "result-marunouchi.html");
  TTestJob& host = NewHost({Sjis("東京都,千代田区,丸の内１丁目,") + kDirect,
                            Sjis("東京都,千代田区,大手町２丁目,ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002"),
                            Sjis("東京都,千代田区,丸の内２丁目,&SIK_KN=%8A%DB%82%CC%93%E0&MACHI=003")});
  RunJob(host);

  EXPECT_EQ(
      ReadFileBytes(host.OutputPath),
      WithHost(ReadFileBytes(TestDataPath("yamato-area-stores/golden-three-localities.csv")), HttpSite().HostPort()));
  EXPECT_EQ(Queries(), (std::vector<std::string>{kDirect, "ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002",
                                                 "&ACTID=JSP_SNAL0040&MACHIAZACD=13101002002&SHF=1&BANCHI=&GOU=",
                                                 "&ACTID=JSP_SNAL0050&MACHIAZACD=13101002002&SHF=2&BANCHI=&GOU=",
                                                 "ACTID=JSP_SNAL0020&KEN=%93%8C%8B%9E%93s&SIK_NM=%90%E7%91%E3%93c%8B%"
                                                 "E6&SIK_KN=%8A%DB%82%CC%93%E0&MACHI=003"}));
  EXPECT_EQ(host.JobResult, TJobResult::Rows);
  EXPECT_TRUE(host.Notices.empty());
  EXPECT_EQ(HttpSite().Connections(), 1u);  // the whole chain over one connection
}

TEST_F(YamatoAreaStoresTest, AChainKeepsTheCookieItsFirstPageSetAndTheNextJobStartsWithout) {
  const std::string first = "ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002";
  const std::string second = "&ACTID=JSP_SNAL0040&MACHIAZACD=13101002002&SHF=1&BANCHI=&GOU=";
  ServeFile(first, "form-otemachi-1.html");
  HttpSite().SetPageCookie(kPath + first, "sid=chain");
  // Without the session cookie the site answers with another locality's page.
  ServeFile(second, "result-marunouchi.html");
  HttpSite().SetPageForCookie(
      kPath + second, "sid=chain",
      Utf8ToCharset(ReadFileBytes(TestDataPath("yamato-area-stores/form-otemachi-2.html")), "CP932"));
  ServeFile("&ACTID=JSP_SNAL0050&MACHIAZACD=13101002002&SHF=2&BANCHI=&GOU=", "result-otemachi.html");
  const TStringList entries = {Sjis("東京都,千代田区,大手町２丁目,") + first};

  TTestJob& host = NewHost(entries);
  RunJob(host);
  const auto rows = CsvRowsUtf8(ReadFileBytes(host.OutputPath));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3], "大手町センター");

  HttpSite().ClearRequests();
  RunJob(NewHost(entries));
  const auto requests = HttpSite().Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Header("Cookie"), kWinInet ? "sid=chain" : "");  // WinINet keeps them for the process
}

TEST_F(YamatoAreaStoresTest, FormsLeadOnOnlyWhenTheyCarryValues) {
  struct Case {
    const char* name;
    std::vector<std::string> firstPage;
    std::vector<std::string> queries;  // after the first
  };
  const Case cases[] = {
      // The values keep what follows them up to the line's end; the blank
      // goes out percent-encoded.
      {"a form whose inputs close with \" />\"",
       FormPage({"<input name=\"ACTID\" value=\"X\" />", "<p>", "<p>"}),
       {"&ACTID=X%20/&BANCHI=&GOU="}},
      {"a form without values is scanned past: a result page",
       FormPage({"<input type=\"hidden\" name=\"ACTID\">", "<p>", "</p>"}),
       {}},
      {"a form with only the first value",
       FormPage({Hidden("ACTID", "JSP_SNAL0040"), "<input name=\"MACHIAZACD\">", "<p>x</p>"}),
       {"&ACTID=JSP_SNAL0040&BANCHI=&GOU="}},
      {"a form with fewer than three lines after it", {"<form>", Hidden("ACTID", "X"), Hidden("SHF", "1")}, {}},
      {"a form further down after an empty one",
       {"<form>", "<p>", "<p>", "<p>", "<form>", Hidden("ACTID", "B"), Hidden("MACHIAZACD", "1"), Hidden("SHF", "2"),
        "</form>"},
       {"&ACTID=B&MACHIAZACD=1&SHF=2&BANCHI=&GOU="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpSite().ClearPages();
    HttpSite().ClearRequests();
    Serve(kDirect, JoinLines(c.firstPage));
    for (const std::string& query : c.queries) Serve(query, "<html>result</html>\n");
    TTestJob& host = NewHost({Sjis("東京都,千代田区,丸の内,") + kDirect});
    RunJob(host);
    std::vector<std::string> expected = {kDirect};
    expected.insert(expected.end(), c.queries.begin(), c.queries.end());
    EXPECT_EQ(Queries(), expected);
    const auto rows = CsvRowsUtf8(ReadFileBytes(host.OutputPath));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "丸の内");
    // The row keeps the URL as built; only the request carries it encoded.
    std::string builtQuery = expected.back();
    if (const std::size_t blank = builtQuery.find("%20"); blank != std::string::npos) {
      builtQuery.replace(blank, 3, " ");
    }
    EXPECT_EQ(rows[0][15], "http://" + HttpSite().HostPort() + kPath + builtQuery);
  }
}

TEST_F(YamatoAreaStoresTest, ResultPageMarkersFillTheirColumns) {
  const std::vector<std::string> weekday = {"<th>平日</th>", "<td>8:00～21:00</td>", "<td>&nbsp;</td>",
                                            "<td><img src=\"icon_24h.gif\"></td>", "<td>19:00</td>"};
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::map<int, std::string> expected;
  };
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"the address: postal mark and code, then digits made ASCII",
       {"<th>住所</th>", "<td>〒100-0005&nbsp;東京都千代田区丸の内１－１－１</td>",
        "<td><img src=\"icon_parking.gif\"></td>", "</tr>"},
       {{4, "〒100-0005"}, {5, "東京都千代田区丸の内1-1-1"}, {13, "有"}}},
      {"an address of 10 bytes or fewer",
       {"<th>住所</th>", "<td>〒100-0005</td>", "</tr>"},
       {{4, "〒100-0005"}, {5, ""}}},
      {"a weekday row with its 24-hour icon",
       with(weekday, {"</tr>"}),
       {{7, "8:00～21:00"}, {10, "19:00"}, {14, "有"}}},
      {"a weekday row cut short looks before the heading",
       {"<p>", "<td><img src=\"icon_24h.gif\"></td>", "<th>平日</th>", "<td>8:00</td>", "<td>x</td>", "</tr>"},
       {{7, ""}, {10, ""}, {14, "有"}}},
      {"a short 日･祝 row leaves its columns and the scan goes on",
       {"<th>日･祝</th>", "<div class=\"driverTell01\">", "<p>直通携帯電話 090-0000-0000</p>"},
       {{9, ""}, {12, ""}, {6, "090-0000-0000"}}},
      {"a complete 日･祝 row ends the scan",
       {"<th>日･祝</th>", "<td>9:00～18:00</td>", "<td>&nbsp;</td>", "<td>　17:00　</td>",
        "<div class=\"driverTell01\">", "<p>直通携帯電話 090-0000-0000</p>", "</html>"},
       {{9, "9:00～18:00"}, {12, "17:00"}, {6, ""}}},
      {"日・祝 with a full-width dot is another heading",
       {"<th>日・祝</th>", "<td>9:00</td>", "<td></td>", "<td>17:00</td>", "</tr>"},
       {{9, ""}, {12, ""}}},
      {"a mobile number that could not be found",
       {"<div class=\"driverTell01\">", "<p>直通携帯電話は検索できませんでした</p>", "</div>"},
       {{6, ""}}},
      {"the search target",
       {"<div id=\"searchInfo\">", "<span>検索対象：</span><span>東京都</span><span>港区</span>"},
       {{0, "東京都 港区"}}},
      {"a heading on the last line reads nothing", {"<p>x</p>", "<th>宅急便センター名</th>"}, {{3, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpSite().ClearPages();
    Serve(kDirect, JoinLines(c.lines));
    TTestJob& host = NewHost({Sjis("東京都,千代田区,丸の内,") + kDirect});
    RunJob(host);
    const auto rows = CsvRowsUtf8(ReadFileBytes(host.OutputPath));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 16u);
    for (const auto& [column, value] : c.expected) EXPECT_EQ(rows[0][column], value) << "column " << column;
  }
}

TEST_F(YamatoAreaStoresTest, ACancelDuringAChainStopsItWithoutARow) {
  Serve(kDirect, JoinLines(FormPage({Hidden("ACTID", "A"), Hidden("MACHIAZACD", "1"), Hidden("SHF", "1")})));
  TTestJob& host = NewHost({Sjis("東京都,千代田区,丸の内,") + kDirect, Sjis("東京都,千代田区,大手町,") + kDirect});
  TNetworkPageSource network = NetworkPages(host);
  TStopAfterPage pages(network, host.Stop, "");
  RunJob(host, &pages);
  EXPECT_EQ(Queries(), std::vector<std::string>{kDirect});
  EXPECT_TRUE(CsvRowsUtf8(ReadFileBytes(host.OutputPath)).empty());
  EXPECT_EQ(host.JobResult, TJobResult::None);
}

TEST_F(YamatoAreaStoresTest, AnEndlessChainIsGivenUpAfterTwentyPages) {
  // Every form leads back to the same page.
  Serve(kDirect, JoinLines(FormPage({Hidden("ACTID", "LOOP"), "<p>", "<p>"})));
  Serve("&ACTID=LOOP&BANCHI=&GOU=", JoinLines(FormPage({Hidden("ACTID", "LOOP"), "<p>", "<p>"})));
  Serve("ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002", "<html>result</html>\n");
  TTestJob& host = NewHost({Sjis("東京都,千代田区,丸の内,") + kDirect,
                            Sjis("東京都,千代田区,大手町,ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002")});
  RunJob(host);
  EXPECT_EQ(Queries().size(), 21u);  // twenty for the endless chain, one for the next locality
  const auto rows = CsvRowsUtf8(ReadFileBytes(host.OutputPath));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "大手町");
  // The chain given up, then (no page of the job looked like a result page)
  // the word that the pages may have changed.
  ASSERT_EQ(host.Notices.size(), 2u);
  EXPECT_NE(host.Notices[0].find("東京都千代田区丸の内"), std::string::npos) << host.Notices[0];
  EXPECT_EQ(host.Notices[1].rfind("サイトのページの形式が変わった可能性があります（", 0), 0u) << host.Notices[1];
}

TEST_F(YamatoAreaStoresTest, AFailedDownloadGivesNoRow) {
  TTestJob& host = NewHost({Sjis("東京都,千代田区,丸の内,") + kDirect});
  TSiteSettings site = TestSite();
  site.YamatoAddressHost = "127.0.0.1:" + std::to_string(ClosedPort());
  TestSite() = site;
  RunJob(host);
  EXPECT_TRUE(CsvRowsUtf8(ReadFileBytes(host.OutputPath)).empty());
  EXPECT_EQ(host.JobResult, TJobResult::SiteUnreachable);
}

}  // namespace
