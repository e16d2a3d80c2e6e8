#include "worker/readers/FormUrlEncode.h"

#include <gtest/gtest.h>

#include "tests/support/Sjis.h"
#include "worker/events/JobEvents.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/CsvFile.h"
#include "worker/output/CsvRowSink.h"
#include "worker/readers/Readers.h"
#include "worker/readers/SeenIds.h"

TEST(FormUrlEncode, EncodesEveryByteButTheSafeOnes) {
  EXPECT_EQ(FormUrlEncode("a b&c=d/e"), "a+b%26c%3Dd%2Fe");
  EXPECT_EQ(FormUrlEncode(Sjis("都")), "%93s");
  EXPECT_EQ(FormUrlEncode("AZaz09*@._-$!'()"), "AZaz09*@._-$!'()");
  EXPECT_EQ(FormUrlEncode(std::string("\0\x1F~%+,\xFF", 7)), "%00%1F%7E%25%2B%2C%FF");
}

TEST(WorkItemRequest, BuildsTheRequestOfEachKind) {
  struct Case {
    const char* name;
    ListingKind kind;
    std::vector<std::string> fields;
    std::string expected;
  };
  const Case cases[] = {
      {"centers: the city code unchanged",
       ListingKind::YamatoCenters,
       {Sjis("東京都"), Sjis("千代田区"), "13101", "35.69", "139.75"},
       "&type=AddrL&adcd=13101"},
      {"area stores: completed with prefecture and city",
       ListingKind::YamatoAreaStores,
       {Sjis("東京都"), Sjis("千代田区"), Sjis("丸の内"), "&X=1"},
       "ACTID=JSP_SNAL0020&KEN=%93%8C%8B%9E%93s&SIK_NM=%90%E7%91%E3%93c%8B%E6&X=1"},
      {"area stores: a complete query passes unchanged",
       ListingKind::YamatoAreaStores,
       {Sjis("東京都"), Sjis("千代田区"), Sjis("丸の内"), "ACTID=J&KEN=1"},
       "ACTID=J&KEN=1"},
      {"area stores: ACTID= is found byte for byte, after any byte",
       ListingKind::YamatoAreaStores,
       {Sjis("東京都"), Sjis("千代田区"), Sjis("丸の内"),
        "&Q=\x83"
        "ACTID=5"},
       "&Q=\x83"
       "ACTID=5"},
      {"branches: names in UTF-8",
       ListingKind::SagawaBranches,
       {Sjis("東京都"), Sjis("千代田区"), "13101", "35.6", "139.7"},
       "&lat=35.6&lon=139.7&store_type=1%2C2%2C3&tod=%E6%9D%B1%E4%BA%AC%E9%83%BD"
       "&shk=%E5%8D%83%E4%BB%A3%E7%94%B0%E5%8C%BA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string entry;
    for (const std::string& field : c.fields) entry += (entry.empty() ? "" : ",") + field;
    const TWorkItem item = WorkItemFromEntry(entry, Listing(c.kind).Shape);
    ASSERT_TRUE(item.Complete);
    EXPECT_EQ(ReaderOf(c.kind).Request(item), c.expected);
  }
}

TEST(CsvLine, QuotesEveryFieldAndDoublesQuotesInside) {
  EXPECT_EQ(CsvLine({"a", "b\"c"}), "\"a\",\"b\"\"c\"");
  EXPECT_EQ(CsvLine({"", "x,y"}), "\"\",\"x,y\"");
  // 0x22 is never the second byte of a CP932 character.
  EXPECT_EQ(CsvLine({Sjis("ソ\"")}), "\"" + Sjis("ソ") + "\"\"\"");
}

TEST(ListingKinds, EveryKindIsComplete) {
  std::vector<std::string> names;
  for (const TListingKindInfo& kind : ListingKinds()) {
    SCOPED_TRACE(kind.CliName);
    EXPECT_EQ(&Listing(kind.Kind), &kind);
    EXPECT_EQ(ListingByCliName(kind.CliName), &kind);
    EXPECT_NE(std::string(kind.CaptionUtf8), "");
    EXPECT_FALSE(kind.ColumnsUtf8.empty());
    EXPECT_EQ(CsvHeaderLine(kind.Kind).front(), '"');
    EXPECT_FALSE(kind.Hosts.empty());
    EXPECT_EQ(ReaderOf(kind.Kind).Kind, kind.Kind);
    EXPECT_FALSE(ReaderOf(kind.Kind).Pages().empty());
    for (const THostKey& host : kind.Hosts) {
      TSiteSettings site;
      for (const THostKey& other : kind.Hosts) site.*other.Value = "h";
      site.*host.Value = "";
      EXPECT_EQ(MissingHostKey(kind.Kind, site), host.Key);
    }
    names.push_back(kind.CliName);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"centers", "area-stores", "branches"}));
  EXPECT_EQ(ListingByCliName("nothing"), nullptr);
}

TEST(SeenIds, IgnoresTheCaseOfAsciiLettersOnly) {
  TSeenIds seen;
  EXPECT_TRUE(seen.Insert("01a001"));
  EXPECT_FALSE(seen.Insert("01A001"));
  EXPECT_TRUE(seen.Contains("01A001"));
  EXPECT_FALSE(seen.Contains("01A002"));
  // "ヂ" (0x83 0x61) is not "ア" (0x83 0x41), although 0x61 alone would be "a".
  EXPECT_TRUE(seen.Insert(Sjis("ヂ")));
  EXPECT_TRUE(seen.Insert(Sjis("ア")));
  EXPECT_EQ(seen.Size(), 3u);
}

TEST(TimeLeft, TextsForTheTitleAndTheProgressLine) {
  struct Case {
    int begun;  // work items begun, the one that begins now included
    std::int64_t elapsedMs;
    int total;
    std::string left;
    std::string title;
  };
  const Case cases[] = {
      {1, 0, 10, "", "ミナセル - 0%"},                         // nothing done yet: not known
      {1, 0, 1, "", "ミナセル - 0%"},                          // a job of one item: 0% until it ends
      {3, 1000, 3, "1分未満", "ミナセル - 66% 残り 1分未満"},  // the last of three begins
      {2, 600, 101, "約1分", "ミナセル - 0% 残り 約1分"},      // 100 items of 0.6 s: 60 s
      {11, 6000, 200, "約2分", "ミナセル - 5% 残り 約2分"},    // 190 × 0.6 s = 114 s
      {36, 35 * 1000, 10035, "約2時間47分", "ミナセル - 0% 残り 約2時間47分"},
      {7001, 7000 * 560, 20000, "約2時間1分", "ミナセル - 35% 残り 約2時間1分"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.begun) + "/" + std::to_string(c.total));
    TJobProgress progress;
    progress.Step = TProgressStep::ItemStarted;
    progress.ItemsDone = c.begun;
    progress.ItemsTotal = c.total;
    // The estimate at the start of an item: the items from it on are left.
    progress.LeftMs = EstimateLeftMs(c.begun - 1, c.elapsedMs, c.total - (c.begun - 1));
    EXPECT_EQ(TimeLeftText(progress.LeftMs), c.left);
    EXPECT_EQ(JobTitle(progress), c.title);
  }
  EXPECT_EQ(ElapsedText(5'400), "0:05");
  EXPECT_EQ(ElapsedText(754'000), "12:34");
  EXPECT_EQ(ElapsedText(3'723'000), "1:02:03");
}
