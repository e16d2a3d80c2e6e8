#pragma once

// Page download and the text utilities shared by every page reader. All
// text is CP932 bytes.

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/SjisText.h"

// The text with every "<...>" tag removed: from a "<" to the next ">".
// A "<" without a later ">" stays with the rest of the text.
// StripTags("a < b <i>c") == "a c".
std::string StripTags(std::string_view text);

// Appends to list the non-empty pieces of source between occurrences of
// delimiter; the list is not cleared first. An empty delimiter appends the
// whole source. SplitText(",a,,b,", ",", list) appends "a" and "b".
void SplitText(std::string_view source, std::string_view delimiter, TStringList& list);

// The text with "?" and the full-width hyphen made "-" and the full-width
// digits made ASCII. NormalizeDigits("〒１２３－４５６７") == "〒123-4567".
std::string NormalizeDigits(std::string_view text);

// EUC-JP bytes, read up to the first zero byte, as CP932 text.
std::string EucJpToAnsi(std::string_view eucJp);

// Decodes the "\uXXXX" escapes of a JSON text into CP932. The text is cut at
// every "\u" and at every ","; each piece's first four bytes are read as a
// hexadecimal code unit. DecodeUnicodeEscapes("\\u6771\\u4eac") == "東京".
std::string DecodeUnicodeEscapes(std::string_view text);

// How a download ended.
enum class TFetchResult {
  Completed,        // resolved, connected, TLS verified, body read to its end and stored
  TransportFailed,  // the site could not be reached or the transfer broke off
  FileFailed,       // the target file could not be created or written; nothing was asked for
  Cancelled,        // *cancel was set
};

// Downloads url with GET into file. The file is emptied before anything is
// asked for, so a failure never leaves an earlier page in it; an HTTP error
// page is a completed transfer like any other. Bytes a URL may not hold
// (blanks, control bytes, bytes of 128 or more) are sent percent-encoded.
// No proxy is used. A set *cancel abandons the transfer within about 50 ms.
TFetchResult HttpGetToFile(const std::string& url, const std::filesystem::path& file,
                           const std::atomic<bool>* cancel = nullptr);

// Posts the form-encoded body with HTTP/1.0 to https://SagawaHost + path (see
// SiteSettings) and stores the answer in file, as HttpGetToFile does. The
// environment's proxy settings apply. TransportFailed when SagawaHost is not set.
TFetchResult HttpsPostToFile(const std::string& body, const std::filesystem::path& file, const std::string& path,
                             const std::string& referrer, const std::atomic<bool>* cancel = nullptr);
