#pragma once

// The kind of listing a job collects, as the radio buttons choose it (one
// per kind) and the settings file stores it (SelOption).
enum class ListingKind : int {
  YamatoCenters = 0,     // rdSel1 "ヤマト 宅急便センター"
  YamatoAreaStores = 1,  // rdSel2 "ヤマト エリア別直営店一覧"
  SagawaBranches = 2,    // rdSel3 "佐川急便 営業所"
};
