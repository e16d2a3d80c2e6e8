#pragma once

// The three kinds' golden jobs with their pages in memory: the work items,
// the pages the carrier would send, and the golden CSV they give (its
// "{HOST}" standing for kGoldenHost).

#include <functional>
#include <string>
#include <vector>

#include "areadb/WorkItem.h"
#include "common/SiteSettings.h"
#include "tests/support/MemoryPages.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"
#include "testsite/TestSite.h"
#include "worker/kinds/ListingKind.h"
#include "worker/readers/SagawaBranches.h"

inline const std::string kGoldenHost = "carrier.example";

struct TGoldenJob {
  const char* name;
  ListingKind kind;
  TStringList entries;
  std::function<void(TMemoryPages&)> serve;
  const char* golden;
  // A text that the first request of the second work item holds, and no
  // request before it.
  const char* secondItemMark;
};

// Settings whose every host is kGoldenHost, without a pause.
inline TSiteSettings GoldenSite() {
  TSiteSettings site;
  site.YamatoSearchHost = site.YamatoListHost = site.YamatoAddressHost = site.SagawaHost = kGoldenHost;
  site.PauseMs = 0;
  return site;
}

// A fixture file of the tests' data folder as the carrier sends it.
inline std::string CarrierFixture(const std::string& file, const char* charset) {
  const std::string utf8 = ReadFileBytes(TestDataPath(file));
  return charset != nullptr ? Utf8ToCharset(utf8, charset) : utf8;
}

inline std::vector<TGoldenJob> GoldenJobs() {
  const std::string centers = "http://" + kGoldenHost + "/p/yamato01/";
  const std::string address = "http://" + kGoldenHost + "/sneko2/AddressListSearch?";
  const std::string branch = "https://" + kGoldenHost + "/branch_search/locate/?kyoten_id=";
  const auto Fixture = CarrierFixture;
  return {
      {"parcel centers",
       ListingKind::YamatoCenters,
       {Sjis("東京都,千代田区,13101,35.694003,139.753595"), Sjis("東京都,中央区,13102,35.670651,139.771861")},
       [=](TMemoryPages& pages) {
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
       "yamato-centers/golden-two-cities.csv",
       "adcd=13102"},
      {"area stores",
       ListingKind::YamatoAreaStores,
       {Sjis("東京都,千代田区,丸の内１丁目,ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=001"),
        Sjis("東京都,千代田区,大手町２丁目,ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=002"),
        Sjis("東京都,千代田区,丸の内２丁目,&SIK_KN=%8A%DB%82%CC%93%E0&MACHI=003")},
       [=](TMemoryPages& pages) {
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
       "yamato-area-stores/golden-three-localities.csv",
       "MACHI=002"},
      {"branches",
       ListingKind::SagawaBranches,
       {Sjis("東京都,千代田区,13101,35.6,139.7"), Sjis("東京都,中央区,13102,35.67,139.77")},
       [=](TMemoryPages& pages) {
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
       "sagawa-branches/golden-two-cities.csv",
       "shk=%E4%B8%AD"},
  };
}
