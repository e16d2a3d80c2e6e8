#include <gtest/gtest.h>

#include "common/PageText.h"
#include "common/TextLines.h"
#include "tests/support/Sjis.h"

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
