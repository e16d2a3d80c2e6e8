/*
 * Checks three run rules: the proposed output file name for each kind and prefecture, adding .csv
 * to a chosen name, and the maintenance hours.
 */
#include "worker/RunRules.h"

#include <gtest/gtest.h>

TEST(RunRules, ProposesTheFileNameOfTheKindAndPrefecture) {
  EXPECT_EQ(DefaultOutputFileName(OutputKind::YamatoCenters, ""), "ヤマト_宅急便センター.csv");
  EXPECT_EQ(DefaultOutputFileName(OutputKind::YamatoAreaStores, "北海道"), "ヤマト_エリア別直営店一覧_北海道.csv");
  EXPECT_EQ(DefaultOutputFileName(OutputKind::SagawaBranches, "東京都"), "佐川急便_営業所_東京都.csv");
}

TEST(RunRules, AppendsCsvUnlessTheNameEndsInIt) {
  // The ending is matched in any case on the file name only, so a folder named dir.csv still gets
  // .csv, and a name that is only .csv is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"data", "data.csv"},
      {"data.CSV", "data.CSV"},
      {"data.txt", "data.txt.csv"},
      {"dir.csv/data", "dir.csv/data.csv"},
      {"a.b/data.Csv", "a.b/data.Csv"},
      {".csv", ".csv"},
  };
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(WithCsvExtension(given), std::filesystem::path(expected));
  }
}

TEST(RunRules, KnowsTheMaintenanceHours) {
  for (int hour = 0; hour < 24; ++hour) EXPECT_EQ(InMaintenanceHours(hour), hour < 4) << hour;
}
