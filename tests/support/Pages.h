#pragma once

// Small helpers for the pages and golden files of the scraper tests.

#include <string>
#include <vector>

// The lines joined as a page, each followed by lineEnd.
inline std::string JoinLines(const std::vector<std::string>& lines, const char* lineEnd = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + lineEnd;
  return text;
}

// A golden file's text with every "{HOST}" replaced by the test site's host:port.
inline std::string WithHost(std::string text, const std::string& host) {
  for (std::size_t at = text.find("{HOST}"); at != std::string::npos; at = text.find("{HOST}", at)) {
    text.replace(at, 6, host);
  }
  return text;
}
