/*
 * Checks Shift_JIS-aware find, replace, compare, trim and truncate. Each steps over a double-byte
 * character as a whole, so an ASCII needle never matches the character's second byte. Single-byte
 * half-width katakana count as one character. A lead byte with nothing after it counts as one
 * byte.
 */
#include "common/SjisText.h"

#include <gtest/gtest.h>

#include "tests/support/Sjis.h"

// ア is 0x83 0x41 ("A" as second byte), ツ is 0x83 0x63 ("c"), ソ is 0x83 0x5C ("\").

TEST(SjisFind, NeverMatchesOnASecondByte) {
  struct Case {
    const char* name;
    std::string text;
    std::string needle;
    std::size_t expected;
  };
  const std::size_t npos = std::string::npos;
  const Case cases[] = {
      {"ascii", "abcabc", "ca", 2},
      {"second byte equals the letter", Sjis("ア"), "A", npos},
      {"letter after a character ending in it", Sjis("アA"), "A", 2},
      {"backslash as second byte", Sjis("ソ") + "\\u", "\\u", 2},
      {"double-byte needle", Sjis("東京都"), Sjis("京"), 2},
      {"needle straddling two characters", Sjis("アア"), "\x41\x83", npos},
      {"half-width katakana is one byte", "\xB1" + Sjis("ア"), Sjis("ア"), 1},
      {"empty needle", "abc", "", npos},
      {"needle longer than text", "ab", "abc", npos},
      {"lead byte at the very end", "a\x83", "\x83", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SjisFind(c.text, c.needle), c.expected);
  }
  // SjisPos is SjisFind plus one: 京 sits at byte offset 2, so its position is 3, and 0 means not
  // found.
  EXPECT_EQ(SjisPos(Sjis("東京都"), Sjis("京")), 3u);
  EXPECT_EQ(SjisPos("abc", "x"), 0u);
  // The third argument is a start offset: searching from byte 2 skips the comma at 1 and finds the
  // one at 3.
  EXPECT_EQ(SjisFind("a,b,c", ",", 2), 3u);
}

TEST(ReplaceText, IgnoresAsciiCaseOnWholeCharactersOnly) {
  struct Case {
    const char* name;
    std::string text, from, to, expected;
  };
  // Matching ignores ASCII case, runs left to right without overlap, and leaves the text unchanged
  // for an empty pattern.
  const Case cases[] = {
      {"case ignored", "a<BR>b<br>c<Br>", "<br>", " ", "a b c "},
      {"no overlap, left to right", "aaaa", "aa", "b", "bb"},
      {"second byte is not a letter of the text", Sjis("ア"), "a", "x", Sjis("ア")},
      {"second byte differs in case only", Sjis("ツ") + "C", "c", "x", Sjis("ツ") + "x"},
      {"double-byte pattern", Sjis("１２１"), Sjis("１"), "1", "1" + Sjis("２") + "1"},
      {"backslash-u after a double-byte character", Sjis("ソ") + "u\\U", "\\u", ",", Sjis("ソ") + "u,"},
      {"empty pattern changes nothing", "abc", "", "x", "abc"},
      {"removal", "a&nbsp;b&NBSP;", "&nbsp;", "", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceText(c.text, c.from, c.to), c.expected);
  }
}

TEST(SameText, FoldsTheCaseOfSingleByteLettersOnly) {
  EXPECT_TRUE(SameText("tel", "TEL"));
  EXPECT_TRUE(SameText(Sjis("東京"), Sjis("東京")));
  // Second bytes are never case-folded, so 0x83 0x61 is a different character from ア (0x83 0x41).
  EXPECT_FALSE(SameText(Sjis("ア"),
                        "\x83"
                        "a"));  // 0x83 0x61 is another character
  EXPECT_FALSE(SameText("tel", "tel "));
}

TEST(Trim, RemovesControlBytesAndBlanksButNotTheFullWidthBlank) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01\x1F "), "a b");
  // The full-width blank is a double-byte character, so it is not trimmed.
  EXPECT_EQ(Trim(Sjis("　東京　")), Sjis("　東京　"));
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(SjisLeftBytes, NeverCutsACharacterInHalf) {
  const std::string mixed = "a" + Sjis("東京");  // a + 4 bytes
  EXPECT_EQ(SjisLeftBytes(mixed, 3), "a" + Sjis("東"));
  // Four bytes would end inside 京, so the cut falls back to the 3 bytes of "a" and 東.
  EXPECT_EQ(SjisLeftBytes(mixed, 4), "a" + Sjis("東"));
  EXPECT_EQ(SjisLeftBytes(mixed, 5), mixed);
  EXPECT_EQ(SjisLeftBytes(mixed, 10), mixed);
}
