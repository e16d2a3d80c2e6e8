#pragma once

// The parcel-center pages of 千代田区 and 中央区 as the carrier sends them:
// each target (path and query) with its EUC-JP bytes; three centers in all.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"
#include "testsite/TestSite.h"

inline std::vector<std::pair<std::string, std::string>> TwoCityCenterPages() {
  const std::pair<const char*, const char*> files[] = {
      {"/p/yamato01/search.htm?&type=AddrL&adcd=13101", "search-13101.html"},
      {"/p/yamato01/search.htm?&type=AddrL&adcd=13102", "search-13102.html"},
      {"/p/yamato01/nlist.htm?radius=50000&lat=35.694003&lon=139.753595&adcd=13101&pos=1&jkn=COL_01%3A1",
       "list-13101.html"},
      {"/p/yamato01/nlist.htm?radius=50000&lat=35.670651&lon=139.771861&adcd=13102&pos=1&jkn=COL_01%3A1",
       "list-13102.html"},
      {"/p/yamato01/dtl/01A001/", "dtl-01A001.html"},
      {"/p/yamato01/dtl/01B002/", "dtl-01B002.html"},
      {"/p/yamato01/dtl/01C003/", "dtl-01C003.html"},
  };
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto& [target, file] : files) {
    pages.emplace_back(target, Utf8ToCharset(ReadFileBytes(TestDataPath("yamato-centers/") / file), "EUC-JP-MS"));
  }
  return pages;
}
