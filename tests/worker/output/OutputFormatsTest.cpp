// The output formats: each kind's golden job written as UTF-8 CSV and as
// GeoJSON, the GeoJSON read back with a JSON library, and the rows whose
// coordinates make no point.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/AppDir.h"
#include "tests/support/Csv.h"
#include "tests/support/GoldenJobs.h"
#include "tests/support/Pages.h"
#include "tests/support/TestJob.h"
#include "worker/output/GeoJsonRowSink.h"

namespace {

using nlohmann::json;

// The golden file of a format beside the CSV one: golden.csv gives
// golden.utf8.csv and golden.geojson.
std::string GoldenOf(const TGoldenJob& job, TOutputFormat format) {
  std::string path = job.golden;
  // Drops the last four characters, the ".csv" every golden name must end with; for example
  // "x/golden.csv" becomes "x/golden" and then "x/golden.geojson".
  path.erase(path.size() - 4);
  // Any format other than UTF-8 CSV and GeoJSON falls back to ".csv", so the plain CSV format is
  // compared with the golden file itself.
  return path + (format == TOutputFormat::CsvUtf8   ? ".utf8.csv"
                 : format == TOutputFormat::GeoJson ? ".geojson"
                                                    : ".csv");
}

class OutputFormatsTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture and so its own temporary folder as the app directory, which
  // keeps one test's files from reaching the next.
  void SetUp() override { SetAppDir(dir_.Path()); }

  // The golden job's file in format.
  std::string Run(const TGoldenJob& golden, TOutputFormat format) {
    TTestJob job;
    job.Kind = golden.kind;
    job.Entries = golden.entries;
    // One extensionless name serves every format; the format itself is set on the job just below.
    job.OutputPath = dir_.Path() / "out";
    job.Format = format;
    job.Site = GoldenSite();
    TMemoryPages pages;
    golden.serve(pages);
    RunJob(job, &pages);
    // EXPECT rather than ASSERT, so the bytes are still returned and a wrong result also shows as
    // a file difference.
    EXPECT_EQ(job.JobResult, TJobResult::Rows);
    return ReadFileBytes(job.OutputPath);
  }

  TTempDir dir_;
};

TEST_F(OutputFormatsTest, EachKindWritesItsGoldenFileInEveryFormat) {
  for (const TGoldenJob& golden : GoldenJobs()) {
    for (const TOutputFormatInfo& format : OutputFormats()) {
      SCOPED_TRACE(std::string(golden.name) + " as " + format.CliName);
      EXPECT_EQ(Run(golden, format.Format),
                WithHost(ReadFileBytes(TestDataPath(GoldenOf(golden, format.Format))), kGoldenHost));
    }
  }
}

TEST_F(OutputFormatsTest, GeoJsonReadsBackAsTheCsvRows) {
  for (const TGoldenJob& golden : GoldenJobs()) {
    SCOPED_TRACE(golden.name);
    const auto rows = CsvRowsUtf8(Run(golden, TOutputFormat::Csv));
    const json collection = json::parse(Run(golden, TOutputFormat::GeoJson));
    const std::vector<const char*>& columns = Listing(golden.kind).ColumnsUtf8;
    // The column count marks "not found": a kind without these columns keeps it, and every one of
    // its features must then have null geometry.
    std::size_t latitude = columns.size();
    std::size_t longitude = columns.size();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (std::string(columns[i]) == "緯度（世界測地系）") latitude = i;
      if (std::string(columns[i]) == "経度（世界測地系）") longitude = i;
    }

    EXPECT_EQ(collection.at("type"), "FeatureCollection");
    const json& features = collection.at("features");
    ASSERT_TRUE(features.is_array());
    // One feature per CSV row, in the same order, so the index r pairs each feature with its row.
    ASSERT_EQ(features.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const json& feature = features[r];
      EXPECT_EQ(feature.at("type"), "Feature");
      const json& properties = feature.at("properties");
      ASSERT_EQ(properties.size(), columns.size());
      // Properties are keyed by the UTF-8 column names, and each value must equal the CSV cell as
      // text.
      for (std::size_t c = 0; c < columns.size(); ++c) EXPECT_EQ(properties.at(columns[c]), rows[r][c]);
      const json& geometry = feature.at("geometry");
      // Area stores have no coordinates; a branch may lack them.
      if (latitude == columns.size() || rows[r][latitude].empty()) {
        EXPECT_TRUE(geometry.is_null());
        continue;
      }
      EXPECT_EQ(geometry.at("type"), "Point");
      // Longitude first.
      const json& position = geometry.at("coordinates");
      ASSERT_EQ(position.size(), 2u);
      // GeoJSON orders a position as longitude then latitude, the reverse of the column order.
      EXPECT_DOUBLE_EQ(position[0].get<double>(), std::stod(rows[r][longitude]));
      EXPECT_DOUBLE_EQ(position[1].get<double>(), std::stod(rows[r][latitude]));
    }
  }
}

TEST_F(OutputFormatsTest, OnlyTwoNumbersWithinRangeMakeAPoint) {
  struct TCase {
    const char* latitude;
    const char* longitude;
    json coordinates;  // null: no geometry
  };
  // The range checks are latitude within ±90 and longitude within ±180, so 91 and 180.5 each fail
  // on one side only; NaN parses as a number but still makes no point.
  const TCase cases[] = {
      {"35.6844264882944", "139.763890629629", {139.763890629629, 35.6844264882944}},
      {"-33.9", "-70.6", {-70.6, -33.9}},
      {"", "139.7", nullptr},
      {"35.6", "", nullptr},
      {"３５．６", "139.7", nullptr},  // full-width digits are no number
      {"35.6abc", "139.7", nullptr},
      {"91", "139.7", nullptr},
      {"35.6", "180.5", nullptr},
      {"NaN", "139.7", nullptr},
  };
  const std::filesystem::path path = dir_.Path() / "points.geojson";
  // The branch kind's rows are 18 cells long, with latitude at index 15 and longitude at 16; the
  // other cells stay empty.
  TGeoJsonRowSink sink(ListingKind::SagawaBranches);
  ASSERT_TRUE(sink.Create(path));
  for (const TCase& c : cases) {
    std::vector<std::string> row(18);
    // The sink takes CP932 text, so each case is converted first; the full-width digits survive
    // the conversion as characters that are not ASCII digits.
    row[15] = Utf8ToCp932(c.latitude);
    row[16] = Utf8ToCp932(c.longitude);
    ASSERT_TRUE(sink.WriteRow(row));
  }
  ASSERT_TRUE(sink.Close());
  const json features = json::parse(ReadFileBytes(path)).at("features");
  // Rows without a point still give a feature, so features and cases line up one to one.
  ASSERT_EQ(features.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].latitude) + " / " + cases[i].longitude);
    const json& geometry = features[i].at("geometry");
    if (cases[i].coordinates.is_null()) {
      EXPECT_TRUE(geometry.is_null());
    } else {
      EXPECT_EQ(geometry.at("coordinates"), cases[i].coordinates);
    }
  }
}

}  // namespace
