/*
 * Checks how a job's output paths are chosen: the default name for each kind and prefecture, the
 * extension that fits the chosen output format, and the names of the kept previous result and the
 * change report derived from the result's path. It also checks the maintenance hours, 0 to 3. Each
 * case table is run under SCOPED_TRACE, so a failure names the input that broke it.
 */
#include "worker/job/JobStart.h"

#include <gtest/gtest.h>

#include "common/PathText.h"
#include "worker/output/OutputFormat.h"
#include "worker/results/ChangeReport.h"

TEST(JobStart, ProposesTheFileNameOfTheKindAndPrefecture) {
  EXPECT_EQ(DefaultOutputFileName(ListingKind::YamatoCenters, ""), "ヤマト_宅急便センター.csv");
  EXPECT_EQ(DefaultOutputFileName(ListingKind::YamatoAreaStores, "北海道"), "ヤマト_エリア別直営店一覧_北海道.csv");
  EXPECT_EQ(DefaultOutputFileName(ListingKind::SagawaBranches, "東京都"), "佐川急便_営業所_東京都.csv");
}

TEST(JobStart, AppendsCsvUnlessTheNameEndsInIt) {
  // With the CSV format, a name already ending in .csv in any case is kept, and any other name
  // gets .csv appended after its own extension.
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

// A .csv or .geojson ending in any case is the other type's extension and is replaced. The chosen
// type's own ending keeps its case, and CsvUtf8 also uses .csv. Any other extension, or a name
// that is only .csv, is kept and the new ending is appended.
TEST(JobStart, TheChosenFileTypeReplacesTheOtherTypesExtension) {
  const struct {
    const char* given;
    TOutputFormat type;
    const char* expected;
  } cases[] = {
      {"佐川急便_営業所_東京都.csv", TOutputFormat::GeoJson, "佐川急便_営業所_東京都.geojson"},
      {"data.CSV", TOutputFormat::GeoJson, "data.geojson"},
      {"data.geojson", TOutputFormat::Csv, "data.csv"},
      {"data.GeoJSON", TOutputFormat::CsvUtf8, "data.csv"},
      {"data.GeoJSON", TOutputFormat::GeoJson, "data.GeoJSON"},
      {"data.csv", TOutputFormat::CsvUtf8, "data.csv"},
      {"data.txt", TOutputFormat::GeoJson, "data.txt.geojson"},
      {"data", TOutputFormat::Csv, "data.csv"},
      {".csv", TOutputFormat::GeoJson, ".csv.geojson"},
      {"dir.csv/data", TOutputFormat::GeoJson, "dir.csv/data.geojson"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(WithChosenTypeExtension(c.given, c.type), std::filesystem::path(c.expected));
  }
}

TEST(JobStart, KnowsTheMaintenanceHours) {
  for (int hour = 0; hour < 24; ++hour) EXPECT_EQ(InMaintenanceHours(hour), hour < 4) << hour;
}

// The kept result puts .prev before the last extension and keeps its case, so data.GeoJSON becomes
// data.prev.GeoJSON. The change report appends .changes.csv to the whole result name. Paths are
// built with PathFromUtf8 so the Japanese names compare as UTF-8.
TEST(JobStart, TheKeptResultAndTheChangeReportAreNamedAfterTheResult) {
  const struct {
    const char* result;
    const char* previous;
    const char* report;
  } cases[] = {
      {"dir/centers.csv", "dir/centers.prev.csv", "dir/centers.csv.changes.csv"},
      {"data.GeoJSON", "data.prev.GeoJSON", "data.GeoJSON.changes.csv"},
      {"東京都.txt.csv", "東京都.txt.prev.csv", "東京都.txt.csv.changes.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(PreviousResultPath(PathFromUtf8(c.result)), PathFromUtf8(c.previous));
    EXPECT_EQ(ChangeReportPath(PathFromUtf8(c.result)), PathFromUtf8(c.report));
  }
}
