#include "common/CodePage.h"

#include <gtest/gtest.h>

#include "common/PageText.h"

// Expected bytes are written out in hex so that these tests do not lean on
// the conversions they check.

TEST(Utf8ToCp932, ConvertsOrGivesEmptyForMalformedInput) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"kanji", "東京", "\x93\x8C\x8B\x9E"},
      {"ascii", "abc 1", "abc 1"},
      {"full-width tilde", "～", "\x81\x60"},
      {"half-width middle dot", "･", "\xA5"},
      {"JIS X 0212 kanji without a CP932 form", "丂x", "?x"},
      {"cut-off sequence", "\xE6\x9D", ""},
      {"overlong slash", "a\xC0\xAF", ""},
      {"encoded surrogate", "\xED\xA0\x80", ""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", ""},
      {"lone continuation byte", "\x80", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.expected);
  }
}

TEST(Cp932ToUtf8, ConvertsAndReplacesInvalidBytes) {
  EXPECT_EQ(Cp932ToUtf8("\x93\x8C\x8B\x9E"
                        "A\xB1"),
            "東京Aｱ");
  EXPECT_EQ(Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");  // lead byte without its second byte
  EXPECT_EQ(Cp932ToUtf8("\x85\x40"
                        "A"),
            "\xEF\xBF\xBD"
            "A");  // an unassigned pair as one character
  EXPECT_EQ(Cp932ToUtf8(""), "");
}

TEST(EucJpToAnsi, ConvertsReplacesAndStopsAtZero) {
  struct Case {
    const char* name;
    std::string eucJp;
    std::string expected;
    std::string onWindows = "(same)";  // where the platform's own table differs
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"kanji", "\xC5\xEC\xB5\xFE", "\x93\x8C\x8B\x9E"},
      // The wave dash (U+301C) is the full-width tilde in iconv's CP932;
      // Windows' code page 932 has no form for it. The readers turn "?"
      // into "～" where the pages use it (opening hours).
      {"wave dash",
       "8:00\xA1\xC1"
       "9:00",
       "8:00\x81\x60"
       "9:00",
       "8:00?9:00"},
      {"JIS X 0212 kanji has no CP932 form",
       "\x8F\xB0\xA1"
       "a",
       "?a"},
      {"half-width katakana", "\x8E\xB1", "\xB1"},
      {"invalid byte is replaced, the rest kept",
       "a\xFF"
       "b",
       "a?b"},
      // ① (NEC row 13) is not in the table: the pair goes as one character.
      {"an undecodable pair is replaced as a whole", "\xAD\xA1\xA4\xA2", "?\x82\xA0"},
      {"cut-off sequence at the end", "a\xC5", "a?"},
      {"zero byte ends the text", std::string("a\0b", 3), "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(_WIN32)
    EXPECT_EQ(EucJpToAnsi(c.eucJp), c.onWindows == "(same)" ? c.expected : c.onWindows);
#else
    EXPECT_EQ(EucJpToAnsi(c.eucJp), c.expected);
#endif
  }
}

TEST(Utf16UnitToCp932, GivesEmptyWithoutACharacter) {
  EXPECT_EQ(Utf16UnitToCp932(0x6771), "\x93\x8C");
  EXPECT_EQ(Utf16UnitToCp932(0x3000), "\x81\x40");
  EXPECT_EQ(Utf16UnitToCp932(0x0041), "A");
  EXPECT_EQ(Utf16UnitToCp932(0), "");
  EXPECT_EQ(Utf16UnitToCp932(0xD842), "");
  EXPECT_EQ(Utf16UnitToCp932(0x0ABC), "");
  EXPECT_EQ(Utf16UnitToCp932(0x4E02), "");  // 丂, no CP932 form
}
