#include "worker/job/JobStart.h"

#include <gtest/gtest.h>

#include "worker/output/OutputFormat.h"

TEST(JobStart, ProposesTheFileNameOfTheKindAndPrefecture) {
  EXPECT_EQ(DefaultOutputFileName(ListingKind::YamatoCenters, ""), "ヤマト_宅急便センター.csv");
  EXPECT_EQ(DefaultOutputFileName(ListingKind::YamatoAreaStores, "北海道"), "ヤマト_エリア別直営店一覧_北海道.csv");
  EXPECT_EQ(DefaultOutputFileName(ListingKind::SagawaBranches, "東京都"), "佐川急便_営業所_東京都.csv");
}

TEST(JobStart, AppendsCsvUnlessTheNameEndsInIt) {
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
    EXPECT_EQ(WithFormatExtension(given, TOutputFormat::Csv), std::filesystem::path(expected));
  }
}

TEST(JobStart, KnowsTheMaintenanceHours) {
  for (int hour = 0; hour < 24; ++hour) EXPECT_EQ(InMaintenanceHours(hour), hour < 4) << hour;
}
