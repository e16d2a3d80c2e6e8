#include <gtest/gtest.h>

#include <fstream>

#include "common/ControlEscape.h"
#include "common/PageText.h"
#include "common/TextLines.h"
#include "tests/support/Sjis.h"
#include "tests/support/TempDir.h"

TEST(StripTags, RemovesFromEachOpeningBracketToTheNextClosingOne) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"", ""},
      {"x<>y", "xy"},
      {"a<b", "a<b"},
      {"a < b <i>c", "a c"},
      {"a>b", "a>b"},
      {Sjis("<td>１２</td>"), Sjis("１２")},
      {"<a\nhref=x>in\n</a>", "in\n"},
      {"<b>x</b><c", "x<c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripTags(c.text), c.expected);
  }
}

TEST(SplitText, AppendsOnlyNonEmptyPieces) {
  struct Case {
    std::string source, delimiter;
    TStringList expected;
  };
  const Case cases[] = {
      {"a,,b,", ",", {"a", "b"}},
      {",a", ",", {"a"}},
      {"", ",", {}},
      {"a", ",", {"a"}},
      {"a b", "", {"a b"}},
      {"x<>y<>", "<>", {"x", "y"}},
      // The delimiter "A" is the second byte of ア and must not cut it.
      {Sjis("アAア"), "A", {Sjis("ア"), Sjis("ア")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TStringList list;
    SplitText(c.source, c.delimiter, list);
    EXPECT_EQ(list, c.expected);
  }
  TStringList list{"kept"};
  SplitText("a,b", ",", list);
  SplitText("c", ",", list);
  EXPECT_EQ(list, (TStringList{"kept", "a", "b", "c"}));
}

TEST(NormalizeDigits, TurnsFullWidthDigitsAndHyphenIntoAscii) {
  EXPECT_EQ(NormalizeDigits(Sjis("〒１２３－４５６７")), Sjis("〒123-4567"));
  EXPECT_EQ(NormalizeDigits(Sjis("０９８７６５")), "098765");
  EXPECT_EQ(NormalizeDigits("1?2"), "1-2");
  EXPECT_EQ(NormalizeDigits(Sjis("ー‐―")), Sjis("ー‐―"));
}

TEST(DecodeUnicodeEscapes, DecodesPiecesCutAtEscapesAndCommas) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {"\\u6771\\u4eac", Sjis("東京")},
      {"\\u6771\\u4eac\\u90fd\\u6e2f\\u533a1-2-3", Sjis("東京都港区1-2-3")},
      {"\\U6771", Sjis("東")},
      {"\\u6771,\\u4eac", Sjis("東京")},
      {"\\u0020", "0020"},
      {"\\u3000", Sjis("　")},
      {"\\ud842\\udfb7", "d842dfb7"},
      {"abc", "abc"},
      {"Tokyo", "o"},
      {"\\u004", "004"},  // value 4 is a control character that trims away
      {"\\u0041BC", "ABC"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeUnicodeEscapes(c.text), c.expected);
  }
  // "\" after ソ is its second byte, not the start of an escape.
  EXPECT_EQ(DecodeUnicodeEscapes(Sjis("\\u30bd") + "u6771"), Sjis("ソ") + "u6771");
}

TEST(SplitLines, EndsLinesAtCrLfLfOrCr) {
  struct Case {
    std::string text;
    TStringList expected;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n", {""}},
      {"a\n\rb", {"a", "", "b"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitLines(c.text), c.expected);
  }
}

// A page's lines are kept as steps of one byte with the long ones apart and
// a start every few lines, so the faults lie at a step of 254/255/256 bytes,
// at a block's first and last line, and in a long step that a later line of
// its block has to add. Pages made of such lines are read against a plain
// split, by index from the end backwards and in order.
TEST(TextLines, ReadsEveryLineOfAPageAsASplitWould) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
    const char* lastBreak;  // "" for a page whose last line has none
  };
  std::vector<std::size_t> aroundTheLimit;
  for (std::size_t n : {0, 1, 252, 253, 254, 255, 256, 300}) aroundTheLimit.insert(aroundTheLimit.end(), 37, n);
  std::vector<std::size_t> oneLongInEachPlace;
  for (std::size_t at = 0; at < 70; ++at) {
    for (std::size_t k = 0; k < 70; ++k) oneLongInEachPlace.push_back(k == at ? 70000 : k % 3);
  }
  const Case cases[] = {
      {"empty lines only", std::vector<std::size_t>(1000, 0), "\n"},
      {"steps on either side of a byte", aroundTheLimit, "\r\n"},
      {"a long line at every place of a block", oneLongInEachPlace, ""},
      {"one line of a megabyte", {1 << 20}, "\r"},
  };
  // In this order a lone CR is never followed by an LF of the next line,
  // which would make the two one break.
  const char* const breaks[] = {"\n", "\r", "\r\n"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    TStringList expected;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      // Zero bytes and every other byte but CR and LF belong to a line.
      std::string line(c.lengths[i], '\0');
      for (std::size_t b = 0; b < line.size(); ++b) line[b] = static_cast<char>(b % 7 == 0 ? 0 : 0x81 + b % 100);
      expected.push_back(line);
      text += line + (i + 1 < c.lengths.size() ? breaks[i % 3] : c.lastBreak);
    }
    const TTextLines lines(text);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = lines.size(); i-- > 0;) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
    std::size_t i = 0;
    for (const std::string_view line : lines) ASSERT_EQ(line, expected[i++]) << "line " << i - 1;
    EXPECT_EQ(i, expected.size());
  }
}

TEST(TextLines, LoadsAFileAsItsLinesAndNothingForAFileThatIsNotThere) {
  const TTempDir dir;
  const std::filesystem::path file = dir.Path() / "page.html";
  std::ofstream(file, std::ios::binary) << "a\r\nb\rc\n";
  TTextLines lines(std::string("left over"));
  ASSERT_TRUE(LoadLines(file, lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[2], "c");
  std::filesystem::remove(file);
  EXPECT_FALSE(LoadLines(file, lines));
  EXPECT_TRUE(lines.empty());
}

TEST(EscapeControlsUtf8, WritesOutWhatATerminalWouldActOn) {
  struct Case {
    const char* name;
    std::string text, expected;
  };
  const Case cases[] = {
      {"retitle and clear", "a\x1b]0;owned\x07\x1b[2Jb", "a\\x1b]0;owned\\x07\\x1b[2Jb"},
      {"a line break inside a value", "one\r\ntwo\rthree\n", "one\\x0d\\x0atwo\\x0dthree\\x0a"},
      {"zero byte and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 control (CSI, NEL) in UTF-8",
       "\xc2\x9b"
       "2J\xc2\x85",
       "\\u009b2J\\u0085"},
      {"tab stays", "a\tb", "a\tb"},
      // The no-break space (C2 A0) has the C1 characters' lead byte; a
      // backslash written by a page stays as it is.
      {"text stays", "東京都 \xc2\xa0\xc3\xa9 C:\\x1b", "東京都 \xc2\xa0\xc3\xa9 C:\\x1b"},
      {"a lead byte at the end", "x\xc2", "x\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControlsUtf8(c.text), c.expected);
  }
}
