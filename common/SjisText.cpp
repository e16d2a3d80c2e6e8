#include "common/SjisText.h"

namespace {

unsigned char AsciiLower(unsigned char b) {
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// Compares needle with text at a character boundary `at`, folding the case of
// single-byte characters only (the second byte of a double-byte character
// must match exactly).
bool MatchesAtIgnoringAsciiCase(std::string_view text, std::size_t at, std::string_view needle) {
  if (text.size() - at < needle.size()) return false;
  std::size_t k = 0;
  while (k < needle.size()) {
    const std::size_t len = SjisCharLength(text, at + k);
    if (len == 2) {
      if (k + 1 >= needle.size()) return false;  // needle ends inside this character
      if (text[at + k] != needle[k] || text[at + k + 1] != needle[k + 1]) return false;
    } else if (AsciiLower(static_cast<unsigned char>(text[at + k])) !=
               AsciiLower(static_cast<unsigned char>(needle[k]))) {
      return false;
    }
    k += len;
  }
  return true;
}

}  // namespace

std::size_t SjisFind(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty() || from > text.size() || text.size() - from < needle.size()) {
    return std::string_view::npos;
  }
  // The byte search finds candidates quickly; `boundary` walks the
  // characters so that a match starting on a second byte is passed over.
  // Both only move forward, which keeps the search linear.
  std::size_t boundary = from;
  std::size_t searchFrom = from;
  while (searchFrom + needle.size() <= text.size()) {
    const std::size_t candidate = text.find(needle, searchFrom);
    if (candidate == std::string_view::npos) return candidate;
    while (boundary < candidate) boundary += SjisCharLength(text, boundary);
    if (boundary == candidate) return candidate;
    searchFrom = candidate + 1;
  }
  return std::string_view::npos;
}

std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (MatchesAtIgnoringAsciiCase(text, i, from)) {
      result.append(to);
      i += from.size();
      continue;
    }
    const std::size_t len = SjisCharLength(text, i);
    result.append(text.substr(i, len));
    i += len;
  }
  return result;
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && MatchesAtIgnoringAsciiCase(a, 0, b);
}

std::string_view SjisLeftBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t i = 0;
  while (i < maxBytes) {
    const std::size_t len = SjisCharLength(text, i);
    if (i + len > maxBytes) break;
    i += len;
  }
  return text.substr(0, i);
}
