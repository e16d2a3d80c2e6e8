#pragma once

// A made-up data set for the loopback test site: three wards of 東京都
// (千代田区, 中央区, 港区) with parcel centers, area-store localities (and the
// address-list pages that list them: the prefecture, the wards, the towns)
// and branches, served as pages shaped like the carriers' own, so that the real
// scrapers can be run from start to end without reaching any carrier. Every
// office, number and code in it is fictitious.

#include <string>
#include <vector>

#include "testsite/TestSite.h"

// One locality of the area-store listing as the area database holds it (UTF-8).
struct TDemoLocality {
  int AreaId;
  int CityId;
  std::string LocalName;
  std::string LocalValue;
};

// Registers every demo page: the Yamato pages on http, the Sagawa pages on https.
void AddDemoSite(TTestSite& http, TTestSite& https);

// The localities whose area-store pages the demo serves, in database order:
// what the rebuild of the localities (or the fetch of those of its three
// wards) writes from the demo's address-list pages.
const std::vector<TDemoLocality>& DemoLocalities();
