#pragma once

// What the code-page conversions need from the platform: decoding the two
// legacy Japanese encodings and encoding one code point as CP932. One
// backend per platform: CodePageIconv.cpp (iconv), CodePageWin.cpp
// (MultiByteToWideChar / WideCharToMultiByte with code pages 932 and 20932).
// Only CodePage.cpp uses this header.

#include <string>
#include <string_view>

enum class TLegacyCodePage { Cp932, EucJp };

// U+FFFD, what an undecodable character becomes.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// False when the platform cannot convert the code page at all.
bool CodePageAvailable(TLegacyCodePage codePage);

// Decodes bytes to code points. An undecodable character becomes U+FFFD and
// decoding goes on after it (a well-formed pair or triple of a character
// the table lacks is skipped as a whole, a stray byte alone); a sequence
// cut off at the end becomes U+FFFD.
std::u32string DecodeLenient(TLegacyCodePage codePage, std::string_view in);

// The CP932 form of one code point: 1 or 2 bytes, or none.
std::string EncodeOneCp932(char32_t cp);

// How many bytes an undecodable character at the start of rest takes, so
// that the bytes after it are read from a character boundary.
std::size_t InvalidCharLength(TLegacyCodePage codePage, std::string_view rest);
