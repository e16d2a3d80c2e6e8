#include "worker/pagecheck/LayoutWarning.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/AppDir.h"
#include "common/TextLines.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJob.h"

namespace {

// Every page of a kind alike: a GET is answered by the first page whose
// piece its URL holds, the branch search by one answer.
class TPagesByPath : public TPageSource {
 public:
  std::vector<std::pair<std::string, std::string>> Pages;  // URL piece, bytes
  std::string Answer;

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
    lines.clear();
    for (const auto& [piece, bytes] : Pages) {
      if (url.find(piece) != std::string::npos) {
        lines = TTextLines(bytes);
        break;
      }
    }
    return TPageLoad::Loaded;
  }
  TPageLoad PostPage(const THttpPost&, TTextLines& lines) override {
    lines = TTextLines(Answer);
    return TPageLoad::Loaded;
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A result page of the address-list search with the center's labels as given.
std::string AreaStoreResult(const char* searchInfoClass, const char* centerNameLabel) {
  return Sjis(Lines({std::string("<div class=\"") + searchInfoClass + "\">",
                     "<span>検索対象：</span><span>東京都千代田区丸の内</span>", "</div>", "<table>",
                     std::string("<th>") + centerNameLabel + "</th>", "<td>千代田丸の内センター</td>",
                     "<th>宅急便センターコード</th>", "<td>031234</td>", "<th>住所</th>",
                     "<td>〒100-0005 東京都千代田区丸の内１－１－１</td>", "</table>"})
                  .c_str());
}

const char* const kCity = "東京都,千代田区,13101,35.694003,139.753595";
const char* const kLocality = "東京都,千代田区,丸の内,ACTID=JSP_SNAL0030&MACHI=001";

struct Case {
  const char* name;
  ListingKind kind;
  const char* entry;  // UTF-8
  std::vector<std::pair<std::string, std::string>> pages;
  std::string answer;
  std::string notice;       // "" for none
  std::string detail = {};  // the log's line after it
};

std::vector<Case> Cases() {
  const std::string searchWithoutMapLink =
      Lines({"<ul>", "<a href=\"/p/yamato01/newmap.htm?lat=35.69&lon=139.75\" class=\"map\">map</a>", "</ul>"});
  const std::string search = Lines({"<a href=\"/p/yamato01/nmap.htm?lat=35.69&lon=139.75\" class=\"map\">map</a>"});
  const std::string listOfOtherCities = Lines({"<table>", "<td class=\"kyotenListPage\">", "1-1/1", "</td>", "</table>",
                                               "<a href=\"/p/yamato01/dtl/01B002/\">x</a>",
                                               "<div class=\"kyotenListData\">", "chuo-ku ginza 1-2", "</div>"});
  return {
      {"a search page whose map link was renamed",
       ListingKind::YamatoCenters,
       kCity,
       {{"search.htm", searchWithoutMapLink}},
       "",
       "サイトのページの形式が変わった可能性があります（宅急便センターの検索）。ログに詳細があります。",
       "見つからない目印: nmap.htm?、kyotenListPage、/yamato01/dtl/"},
      {"list pages whose centers lie in other cities (a sound layout)",
       ListingKind::YamatoCenters,
       kCity,
       {{"search.htm", search}, {"nlist.htm", listOfOtherCities}},
       "",
       ""},
      {"pages without text say nothing of a layout", ListingKind::YamatoCenters, kCity, {}, "", ""},
      {"a result page whose center-name label was renamed",
       ListingKind::YamatoAreaStores,
       kLocality,
       {{"AddressListSearch", AreaStoreResult("searchInfo", "センター名")}},
       "",
       "サイトのページの形式が変わった可能性があります（エリア別直営店一覧の住所一覧検索）。ログに詳細があります。",
       "見つからない目印: 宅急便センター名"},
      {"a renamed mark that still leaves the key columns filled",
       ListingKind::YamatoAreaStores,
       kLocality,
       {{"AddressListSearch", AreaStoreResult("searchBox", "宅急便センター名")}},
       "",
       ""},
      {"a branch search answer whose name key was renamed",
       ListingKind::SagawaBranches,
       kCity,
       {},
       "[{\"kyoten_id\":\"0311\",\"title\":\"x\",\"addr\":\"\\u6771\\u4eac\\u90fd\\u5343\\u4ee3\\u7530\\u533a\"}]",
       "サイトのページの形式が変わった可能性があります（営業所の検索結果）。ログに詳細があります。",
       "見つからない目印: name"},
  };
}

class LayoutWarningTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAppDir(dir_.Path()); }

  // Runs a job of items copies of c's entry; its notices and its log.
  void RunCase(const Case& c, int items, TTestJob& job) {
    job.Kind = c.kind;
    job.OutputPath = dir_.Path() / "out.csv";
    job.Entries.assign(static_cast<std::size_t>(items), Sjis(c.entry));
    TPagesByPath pages;
    pages.Pages = c.pages;
    pages.Answer = c.answer;
    RunJob(job, &pages);
  }

  std::string Log() const { return ReadFileBytes(dir_.Path() / "out.csv.log"); }

  TTempDir dir_;
};

TEST_F(LayoutWarningTest, TheFirstTenItemsOfAChangedPageSetGiveOneNoticeAndTheJobGoesOn) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TTestJob job;
    RunCase(c, 12, job);
    if (c.notice.empty()) {
      EXPECT_TRUE(job.Notices.empty()) << job.Notices.front();
      continue;
    }
    ASSERT_EQ(job.Notices, std::vector<std::string>{c.notice});
    // The notice follows the tenth item in the log; the job reads the rest.
    const std::string log = Log();
    const std::size_t tenth = log.find("[10/12]");
    const std::size_t notice = log.find("お知らせ: " + c.notice);
    const std::size_t detail = log.find(c.detail);
    const std::size_t eleventh = log.find("[11/12]");
    EXPECT_TRUE(tenth < notice && notice < detail && detail < eleventh && eleventh != std::string::npos) << log;
    EXPECT_NE(log.find("[12/12]"), std::string::npos) << log;
    EXPECT_EQ(job.Steps, 12);
    EXPECT_NE(job.JobResult, TJobResult::SiteUnreachable);
  }
}

TEST_F(LayoutWarningTest, AJobOfFewerItemsIsJudgedOnAllOfThem) {
  const Case c = Cases().front();
  TTestJob job;
  RunCase(c, 3, job);
  ASSERT_EQ(job.Notices, std::vector<std::string>{c.notice});
  const std::string log = Log();
  EXPECT_LT(log.find("[3/3]"), log.find("お知らせ: " + c.notice)) << log;
}

}  // namespace
