// Each carrier's reader, fed pages from memory instead of a site, writes
// its golden file: the readers depend on their page source alone.

#include <gtest/gtest.h>

#include <functional>

#include "common/AppDir.h"
#include "tests/support/MemoryPages.h"
#include "tests/support/Pages.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJob.h"
#include "testsite/TestSite.h"
#include "worker/SagawaBranches.h"

namespace {

const std::string kHost = "carrier.example";

// A fixture file of the tests' data folder as the carrier sends it.
std::string Fixture(const std::string& file, const char* charset) {
  const std::string utf8 = ReadFileBytes(TestDataPath(file));
  return charset != nullptr ? Utf8ToCharset(utf8, charset) : utf8;
}

struct TReaderCase {
  const char* name;
  OutputKind kind;
  TStringList entries;
  std::function<void(TMemoryPages&)> serve;
  const char* golden;
};

TEST(Readers, EachReaderWritesItsGoldenFileFromPagesInMemory) {
  const std::string centers = "http://" + kHost + "/p/yamato01/";
  const std::string address = "http://" + kHost + "/sneko2/AddressListSearch?";
  const std::string branch = "https://" + kHost + "/branch_search/locate/?kyoten_id=";
  const TReaderCase cases[] = {
      {"parcel centers",
       OutputKind::YamatoCenters,
       {Sjis("東京都,千代田区,13101,35.694003,139.753595"), Sjis("東京都,中央区,13102,35.670651,139.771861")},
       [&](TMemoryPages& pages) {
         const auto serve = [&](const std::string& target, const std::string& file) {
           pages.SetPage(centers + target, Fixture("yamato-centers/" + file, "EUC-JP-MS"));
         };
         serve("search.htm?&type=AddrL&adcd=13101", "search-13101.html");
         serve("search.htm?&type=AddrL&adcd=13102", "search-13102.html");
         serve("nlist.htm?radius=50000&lat=35.694003&lon=139.753595&adcd=13101&pos=1&jkn=COL_01%3A1",
               "list-13101.html");
         serve("nlist.htm?radius=50000&lat=35.670651&lon=139.771861&adcd=13102&pos=1&jkn=COL_01%3A1",
               "list-13102.html");
         for (const char* id : {"01A001", "01B002", "01C003"}) {
           serve(std::string("dtl/") + id + "/", std::string("dtl-") + id + ".html");
         }
       },
       "yamato-centers/golden-two-cities.csv"},
      {"area stores",
       OutputKind::YamatoAreaStores,
       {Sjis("東京都,千代田区,丸の内１丁目,ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=001"),
        Sjis("東京都,千代田区,大手町２丁目,ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002"),
        Sjis("東京都,千代田区,丸の内２丁目,&SIK_KN=%8A%DB%82%CC%93%E0&MACHI=003")},
       [&](TMemoryPages& pages) {
         const auto serve = [&](const std::string& query, const std::string& file) {
           pages.SetPage(address + query, Fixture("yamato-area-stores/" + file, "CP932"));
         };
         serve("ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=001", "result-marunouchi.html");
         serve("ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002", "form-otemachi-1.html");
         serve("&ACTID=JSP_SNAL0040&MACHIAZACD=13101002002&SHF=1&BANCHI=&GOU=", "form-otemachi-2.html");
         serve("&ACTID=JSP_SNAL0050&MACHIAZACD=13101002002&SHF=2&BANCHI=&GOU=", "result-otemachi.html");
         serve(
             "ACTID=JSP_SNAL0020&KEN=%93%8C%8B%9E%93s&SIK_NM=%90%E7%91%E3%93c%8B%E6&SIK_KN=%8A%DB%82%CC%93%E0&"
             "MACHI=003",
             "result-marunouchi.html");
       },
       "yamato-area-stores/golden-three-localities.csv"},
      {"branches",
       OutputKind::SagawaBranches,
       {Sjis("東京都,千代田区,13101,35.6,139.7"), Sjis("東京都,中央区,13102,35.67,139.77")},
       [&](TMemoryPages& pages) {
         const auto search = [](const char* entry) {
           return SagawaBranchesRequest(WorkItemFromEntry(Sjis(entry), TWorkItemShape::Cities));
         };
         pages.SetAnswer(search("東京都,千代田区,13101,35.6,139.7"),
                         Fixture("sagawa-branches/answer-13101.json", nullptr));
         pages.SetAnswer(search("東京都,中央区,13102,35.67,139.77"),
                         Fixture("sagawa-branches/answer-13102.json", nullptr));
         for (const char* id : {"0311", "0312", "0313", "0314"}) {
           pages.SetPage(branch + id, Fixture(std::string("sagawa-branches/branch-") + id + ".html", nullptr));
         }
       },
       "sagawa-branches/golden-two-cities.csv"},
  };

  TTempDir dir;
  SetAppDir(dir.Path());
  for (const TReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestJob job;
    job.Kind = c.kind;
    job.Entries = c.entries;
    job.OutputPath = dir.Path() / "out.csv";
    job.Site = TSiteSettings{};
    job.Site->YamatoSearchHost = job.Site->YamatoListHost = job.Site->YamatoAddressHost = job.Site->SagawaHost = kHost;
    job.Site->PauseMs = 0;
    TMemoryPages pages;
    c.serve(pages);
    RunJob(job, &pages);
    EXPECT_EQ(ReadFileBytes(job.OutputPath), WithHost(ReadFileBytes(TestDataPath(c.golden)), kHost));
    EXPECT_EQ(job.JobResult, kJobResultRows);
  }
}

}  // namespace
