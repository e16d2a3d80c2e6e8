// minaseru-cli diff on small pairs of results: what it reports, in which
// encoding, and its exit status.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <fstream>
#include <sstream>

#include "cli/CliRunner.h"
#include "common/CodePage.h"
#include "common/PathText.h"
#include "tests/support/Csv.h"
#include "tests/support/Pages.h"
#include "tests/support/TempDir.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/CsvFile.h"
#include "worker/output/RowSink.h"
#include "worker/results/ResultFile.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;  // UTF-8

// A parcel center's row: its ID and address, the rest fixed.
std::vector<std::string> Center(const std::string& id, const std::string& address = "東京都千代田区丸の内1-1") {
  std::vector<std::string> row(Listing(ListingKind::YamatoCenters).ColumnsUtf8.size(), "x");
  row[0] = id;
  row[5] = address;
  row[13] = "35.68";
  row[14] = "139.76";
  return row;
}

// A branch's row.
std::vector<std::string> Branch(const std::string& code) {
  std::vector<std::string> row(Listing(ListingKind::SagawaBranches).ColumnsUtf8.size(), "y");
  row[0] = code;
  return row;
}

struct TResult {
  ListingKind Kind;
  TOutputFormat Format;
  TRows Rows;
};

class CliDiffTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const TResult& result) {
    const std::filesystem::path path = dir_.Path() / name;
    const auto sink = MakeRowSink(result.Format, result.Kind);
    EXPECT_TRUE(sink->Create(path));
    for (const auto& row : result.Rows) {
      std::vector<std::string> sjis;
      for (const std::string& field : row) sjis.push_back(Utf8ToCp932(field));
      EXPECT_TRUE(sink->WriteRow(sjis));
    }
    EXPECT_TRUE(sink->Close());
    return path;
  }

  int Diff(const std::filesystem::path& older, const std::filesystem::path& newer) {
    out_.str("");
    err_.str("");
    return RunCli({"diff", PathToUtf8(older), PathToUtf8(newer), "-o", PathToUtf8(Output())}, out_, err_, {});
  }
  std::filesystem::path Output() const { return dir_.Path() / "diff.csv"; }

  // The diff's lines after its header, each as its first five fields
  // (what, column, before, after, the office's key) joined by "|".
  std::vector<std::string> DiffLines(bool utf8) const {
    std::string bytes = ReadFileBytes(Output());
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(bytes.compare(0, bom.size(), bom) == 0, utf8);
    if (utf8) bytes = Utf8ToCp932(bytes.substr(bom.size()));
    std::vector<std::string> lines;
    for (const auto& fields : CsvRowsUtf8(bytes)) {
      std::string line;
      for (std::size_t i = 0; i < 5 && i < fields.size(); ++i) line += (i > 0 ? "|" : "") + fields[i];
      lines.push_back(line);
    }
    return lines;
  }

  TTempDir dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliDiffTest, PairsOfResults) {
  using F = TOutputFormat;
  const ListingKind centers = ListingKind::YamatoCenters;
  struct TCase {
    const char* name;
    TResult older;
    TResult newer;
    int exit;
    std::vector<std::string> lines;
    const char* summary;
  };
  const TCase cases[] = {
      {"the same rows",
       {centers, F::Csv, {Center("A1"), Center("B2")}},
       {centers, F::Csv, {Center("A1"), Center("B2")}},
       kExitSame,
       {},
       "追加 0 件、削除 0 件、変更 0 件"},
      {"one added, in the new order",
       {centers, F::Csv, {Center("A1")}},
       {centers, F::Csv, {Center("C3"), Center("A1")}},
       kExitDifferent,
       {"追加||||C3"},
       "追加 1 件"},
      {"one removed",
       {centers, F::Csv, {Center("A1"), Center("B2")}},
       {centers, F::Csv, {Center("B2")}},
       kExitDifferent,
       {"削除||||A1"},
       "削除 1 件"},
      {"a changed column with its old and new value",
       {centers, F::Csv, {Center("A1", "東京都千代田区丸の内1-1"), Center("B2")}},
       {centers, F::Csv, {Center("B2"), Center("A1", "東京都千代田区大手町2-6")}},
       kExitDifferent,
       {"変更|住所|東京都千代田区丸の内1-1|東京都千代田区大手町2-6|A1"},
       "変更 1 件"},
      {"an ID in another letter case is another office",
       {centers, F::Csv, {Center("a1")}},
       {centers, F::Csv, {Center("A1")}},
       kExitDifferent,
       {"追加||||A1", "削除||||a1"},
       "追加 1 件、削除 1 件"},
      {"a key twice: matched in turn",
       {centers, F::Csv, {Center("A1", "一"), Center("A1", "二")}},
       {centers, F::Csv, {Center("A1", "一"), Center("A1", "三")}},
       kExitDifferent,
       {"変更|住所|二|三|A1"},
       "変更 1 件"},
      {"encodings differ, the same rows",
       {centers, F::Csv, {Center("A1"), Center("B2")}},
       {centers, F::CsvUtf8, {Center("A1"), Center("B2")}},
       kExitSame,
       {},
       "変更 0 件"},
      {"CP932 against UTF-8: the diff in UTF-8",
       {centers, F::Csv, {Center("A1", "丸の内")}},
       {centers, F::CsvUtf8, {Center("A1", "大手町")}},
       kExitDifferent,
       {"変更|住所|丸の内|大手町|A1"},
       "変更 1 件"},
      {"GeoJSON against CSV: the diff in CP932",
       {centers, F::GeoJson, {Center("A1"), Center("B2")}},
       {centers, F::Csv, {Center("B2", "港区")}},
       kExitDifferent,
       {"変更|住所|東京都千代田区丸の内1-1|港区|B2", "削除||||A1"},
       "削除 1 件、変更 1 件"},
      {"an empty GeoJSON still has its kind",
       {centers, F::GeoJson, {}},
       {centers, F::GeoJson, {Center("A1")}},
       kExitDifferent,
       {"追加||||A1"},
       "追加 1 件"},
      {"branches by 営業所コード",
       {ListingKind::SagawaBranches, F::CsvUtf8, {Branch("0311")}},
       {ListingKind::SagawaBranches, F::GeoJson, {Branch("0312")}},
       kExitDifferent,
       {"追加||||0312", "削除||||0311"},
       "追加 1 件、削除 1 件"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int exit = Diff(Write("old", c.older), Write("new", c.newer));
    EXPECT_EQ(exit, c.exit) << err_.str();
    EXPECT_EQ(DiffLines(c.newer.Format != F::Csv), c.lines);
    EXPECT_NE(err_.str().find(c.summary), std::string::npos) << err_.str();
    const std::string err = err_.str();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);  // one line
  }
}

TEST_F(CliDiffTest, GeoJsonPropertiesAreReadByName) {
  using TProperties = std::vector<std::pair<std::string, std::string>>;  // name, JSON value
  const std::vector<const char*>& columns = Listing(ListingKind::YamatoCenters).ColumnsUtf8;
  const auto inOrder = [&](const std::vector<std::string>& row) {
    TProperties properties;
    for (std::size_t i = 0; i < columns.size(); ++i) properties.emplace_back(columns[i], "\"" + row[i] + "\"");
    return properties;
  };
  TProperties reversed = inOrder(Center("B2"));
  std::reverse(reversed.begin(), reversed.end());
  TProperties noAddress = inOrder(Center("C3"));
  noAddress.erase(noAddress.begin() + 5);
  TProperties typed = inOrder(Center("D4"));
  typed[1].second = "null";
  typed[2].second = "true";
  typed[7].second = R"({"a":"b"})";
  typed[13].second = "35.68";
  typed[14].second = "139.76";
  typed.emplace_back("備考", "\"z\"");
  std::vector<std::string> typedRow = Center("D4");
  typedRow[1] = "";
  typedRow[2] = "true";
  typedRow[7] = "";
  TProperties written = inOrder(Center("E5"));
  written[1].second = R"("\u5343\u4ee3\u7530\"x\"\n")";
  written[3].second = "310";
  written[13].second = "35.6800";
  written[14].second = "1.3976e2";
  std::vector<std::string> writtenRow = Center("E5");
  writtenRow[1] = "千代田\"x\"\n";
  writtenRow[3] = "310";
  writtenRow[13] = "35.6800";
  writtenRow[14] = "1.3976e2";

  struct TCase {
    const char* name;
    bool withColumns;
    std::vector<TProperties> features;  // none: no "properties" member
    TRows rows;
  };
  const TCase cases[] = {
      {"with columns",
       true,
       {inOrder(Center("A1")), reversed, noAddress, typed},
       {Center("A1"), Center("B2"), Center("C3", ""), typedRow}},
      {"without columns, a first feature without properties: a row of empty fields",
       false,
       {{}, inOrder(Center("A1"))},
       {std::vector<std::string>(columns.size()), Center("A1")}},
      {"without columns: the first feature's names",
       false,
       {inOrder(Center("A1")), reversed, noAddress, typed},
       {Center("A1"), Center("B2"), Center("C3", ""), typedRow}},
      {"numbers as written, escapes decoded", true, {written}, {writtenRow}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = R"({"type":"FeatureCollection",)";
    if (c.withColumns) {
      text += R"("columns":[)";
      for (std::size_t i = 0; i < columns.size(); ++i) text += (i > 0 ? ",\"" : "\"") + std::string(columns[i]) + "\"";
      text += "],";
    }
    text += R"("features":[)";
    for (std::size_t f = 0; f < c.features.size(); ++f) {
      text += f > 0 ? R"(,{"type":"Feature","geometry":null)" : R"({"type":"Feature","geometry":null)";
      if (c.features[f].empty()) {
        text += "}";
        continue;
      }
      text += R"(,"properties":{)";
      for (std::size_t i = 0; i < c.features[f].size(); ++i) {
        text += (i > 0 ? ",\"" : "\"") + c.features[f][i].first + "\":" + c.features[f][i].second;
      }
      text += "}}";
    }
    text += "]}\n";
    const auto geoJson = dir_.Path() / "hand.geojson";
    std::ofstream(geoJson, std::ios::binary) << text;
    const auto csv = Write("rows.csv", {ListingKind::YamatoCenters, TOutputFormat::Csv, c.rows});
    // Read as the old file, whose rows are kept, and as the new one, whose
    // rows pass one at a time.
    EXPECT_EQ(Diff(geoJson, csv), kExitSame) << err_.str();
    EXPECT_EQ(DiffLines(false), std::vector<std::string>{});
    EXPECT_EQ(Diff(csv, geoJson), kExitSame) << err_.str();
    EXPECT_EQ(DiffLines(true), std::vector<std::string>{});
  }
}

TEST_F(CliDiffTest, TheWholeOfAnAddedAndAChangedOfficeIsWritten) {
  const auto older = Write("old.csv", {ListingKind::YamatoCenters, TOutputFormat::Csv, {Center("A1", "丸の内")}});
  const auto newer = Write("new.csv", {ListingKind::YamatoCenters, TOutputFormat::Csv, {Center("A1", "大手町")}});
  ASSERT_EQ(Diff(older, newer), kExitDifferent);
  std::vector<std::string> header{"差分", "変更列", "変更前", "変更後"};
  for (const char* column : Listing(ListingKind::YamatoCenters).ColumnsUtf8) header.push_back(column);
  std::vector<std::string> changed{"変更", "住所", "丸の内", "大手町"};
  for (const std::string& field : Center("A1", "大手町")) changed.push_back(field);
  std::string expected;
  for (const auto& line : {header, changed}) {
    std::vector<std::string> sjis;
    for (const std::string& field : line) sjis.push_back(Utf8ToCp932(field));
    expected += CsvLine(sjis) + "\r\n";
  }
  EXPECT_EQ(ReadFileBytes(Output()), expected);
}

TEST_F(CliDiffTest, BadInputIsRefusedWithItsReason) {
  const auto centers = Write("centers.csv", {ListingKind::YamatoCenters, TOutputFormat::Csv, {Center("A1")}});
  const auto branches = Write("branches.csv", {ListingKind::SagawaBranches, TOutputFormat::Csv, {Branch("0311")}});
  const auto foreign = dir_.Path() / "foreign.csv";
  std::ofstream(foreign, std::ios::binary) << "\"ID\",\"名前\"\r\n\"A1\",\"x\"\r\n";
  const auto notJson = dir_.Path() / "broken.geojson";
  std::ofstream(notJson, std::ios::binary) << "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":";
  const auto brokenLater = dir_.Path() / "later.geojson";
  const auto notUtf8 = dir_.Path() / "latin1.geojson";
  {
    std::string text = ReadFileBytes(
        Write("whole.geojson", {ListingKind::YamatoCenters, TOutputFormat::GeoJson, {Center("A1"), Center("B2")}}));
    std::ofstream(brokenLater, std::ios::binary) << text.substr(0, text.size() - 10);
    std::ofstream(notUtf8, std::ios::binary) << text.replace(text.find("\"B2\""), 4, "\"B\xFF\"");
  }
  // CSV that a reader of lines would mistake: a stray quote, one left open
  // at the end, a row of more fields than the header has, a record without
  // an end.
  const std::string header = ReadFileBytes(centers).substr(0, ReadFileBytes(centers).find("\r\n") + 2);
  const auto strayQuote = dir_.Path() / "stray.csv";
  std::ofstream(strayQuote, std::ios::binary) << header << "\"A1\",\"x\"\"\r\n\"B2\",\"y\"\r\n";
  const auto openAtEnd = dir_.Path() / "open.csv";
  std::ofstream(openAtEnd, std::ios::binary) << header << "\"A1\",\"x\r\n";
  const auto tooMany = dir_.Path() / "many.csv";
  std::ofstream(tooMany, std::ios::binary) << header << "\"A1\"" << std::string(16, ',') << "\"extra\"\r\n";
  const auto endless = dir_.Path() / "endless.csv";
  std::ofstream(endless, std::ios::binary) << header << "\"A1\"," << std::string(kMaxRecordBytes + 10, 'x');
  const auto endlessQuote = dir_.Path() / "endless-quote.csv";
  std::ofstream(endlessQuote, std::ios::binary) << header << "\"A1\",\"" << std::string(kMaxRecordBytes + 10, 'x');
  const auto endlessJson = dir_.Path() / "endless.geojson";
  std::ofstream(endlessJson, std::ios::binary)
      << "{\"type\":\"FeatureCollection\",\"columns\":[\"" << std::string(kMaxRecordBytes + 10, 'x') << "\"]}";
  struct TCase {
    const char* name;
    std::filesystem::path older;
    std::filesystem::path newer;
    const char* why;
  };
  const TCase cases[] = {
      {"a stray quote: the rest is one record, left open", centers, strayQuote,
       "2 行目から始まる引用符が閉じていません"},
      {"a quote left open at the end", centers, openAtEnd, "2 行目から始まる引用符が閉じていません"},
      {"a row of more fields than the header", centers, tooMany, "2 行目の項目が多すぎます（17 個、見出しは 16 個）"},
      {"a record too long to hold", centers, endless,
       "2 行目から始まるレコードが長すぎます（1024 KiB を超えています）"},
      {"a quote open for too long", centers, endlessQuote, "引用符が閉じていない可能性があります"},
      {"a JSON value too long to hold", endlessJson, centers, "値が長すぎます"},
      {"a folder", dir_.Path(), centers, "通常のファイルではありません"},
      {"kinds differ", centers, branches, "別の種類"},
      {"an unreadable file", dir_.Path() / "missing.csv", centers, "読めません"},
      {"a header that is not ours", centers, foreign, "取得結果のファイルではありません"},
      {"JSON cut before any header", notJson, centers, "GeoJSONではありません"},
      {"JSON cut after some features", centers, brokenLater, "GeoJSONではありません"},
      {"a value that is not UTF-8", centers, notUtf8, "バイト目"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Diff(c.older, c.newer), kExitRefused);
    EXPECT_NE(err_.str().find(c.why), std::string::npos) << err_.str();
    EXPECT_FALSE(std::filesystem::exists(Output()));
    // Nothing else is left beside it either.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
  }
  // The output never overwrites what it compares.
  out_.str("");
  err_.str("");
  EXPECT_EQ(RunCli({"diff", PathToUtf8(centers), PathToUtf8(centers), "-o", PathToUtf8(centers)}, out_, err_, {}),
            kExitRefused);
  EXPECT_EQ(ReadFileBytes(centers).substr(0, 4), "\"ID\"");
  // Usage errors.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"diff", PathToUtf8(centers)}, {"diff", PathToUtf8(centers), PathToUtf8(centers), "--all"}}) {
    EXPECT_EQ(RunCli(args, out_, err_, {}), kExitRefused);
  }
}

TEST_F(CliDiffTest, WithoutOutputFileTheDiffGoesToStandardOutput) {
  const auto older = Write("old.csv", {ListingKind::YamatoCenters, TOutputFormat::CsvUtf8, {}});
  const auto newer = Write("new.csv", {ListingKind::YamatoCenters, TOutputFormat::CsvUtf8, {Center("A1")}});
  bool binary = false;
  TCliHooks hooks;
  hooks.BinaryOut = [&] { binary = true; };
  EXPECT_EQ(RunCli({"diff", PathToUtf8(older), PathToUtf8(newer)}, out_, err_, hooks), kExitDifferent);
  EXPECT_TRUE(binary);
  EXPECT_EQ(out_.str().substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(out_.str().find("\"追加\",\"\",\"\",\"\",\"A1\""), std::string::npos);
}

#if !defined(_WIN32)
// Files that are no regular files are refused at once (a pipe would hang a
// reader, a device never end), and -o is written only once the comparison
// is whole: never through a link, onto something that is no file, nor
// over an earlier result when the input is bad; standard output gets
// nothing then.
TEST_F(CliDiffTest, WhatIsNotARegularFileIsRefusedAndNothingIsTouched) {
  const auto centers = Write("centers.csv", {ListingKind::YamatoCenters, TOutputFormat::Csv, {Center("A1")}});
  const auto bad = dir_.Path() / "bad.csv";
  std::ofstream(bad, std::ios::binary) << ReadFileBytes(centers) << "\"B2\",\"open\r\n";
  const auto pipe = dir_.Path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::filesystem::path& input : {pipe, std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(input.string());
    out_.str("");
    err_.str("");
    EXPECT_EQ(RunCli({"diff", PathToUtf8(input), PathToUtf8(centers)}, out_, err_, {}), kExitRefused);
    EXPECT_NE(err_.str().find("通常のファイルではありません"), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }

  const auto target = dir_.Path() / "target.csv";
  const auto link = dir_.Path() / "link.csv";
  const auto earlier = dir_.Path() / "earlier.csv";
  std::ofstream(target, std::ios::binary) << "keep";
  std::filesystem::create_symlink(target, link);
  std::ofstream(earlier, std::ios::binary) << "an earlier result";
  const struct {
    const char* name;
    std::filesystem::path output;
    std::filesystem::path newer;
  } cases[] = {
      {"-o a link", link, centers},
      {"-o a pipe", pipe, centers},
      {"-o an earlier result, NEW bad", earlier, bad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_.str("");
    err_.str("");
    EXPECT_EQ(RunCli({"diff", PathToUtf8(centers), PathToUtf8(c.newer), "-o", PathToUtf8(c.output)}, out_, err_, {}),
              kExitRefused);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(ReadFileBytes(target), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(earlier), "an earlier result");
  }
  // Without -o, a bad input leaves standard output empty.
  out_.str("");
  EXPECT_EQ(RunCli({"diff", PathToUtf8(centers), PathToUtf8(bad)}, out_, err_, {}), kExitRefused);
  EXPECT_EQ(out_.str(), "");
}
#endif

}  // namespace
