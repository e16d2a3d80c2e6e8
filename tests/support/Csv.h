#pragma once

// Reading back the CSV files the jobs write, for field-by-field checks.

#include <string>
#include <vector>

#include "common/CodePage.h"

// The rows of a CP932 CSV text with CR LF line ends, fields in UTF-8; the
// header line is left out. Fields are quoted, with quotes doubled inside.
inline std::vector<std::vector<std::string>> CsvRowsUtf8(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows;
  const std::string text = Cp932ToUtf8(bytes);
  std::size_t lineStart = text.find("\r\n");
  while (lineStart != std::string::npos && lineStart + 2 < text.size()) {
    std::size_t i = lineStart + 2;
    std::vector<std::string> fields;
    while (i < text.size() && text[i] == '"') {
      std::string field;
      ++i;
      while (i < text.size()) {
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          i += 2;
        } else if (text[i] == '"') {
          ++i;
          break;
        } else {
          field += text[i++];
        }
      }
      fields.push_back(field);
      if (i < text.size() && text[i] == ',') ++i;
    }
    rows.push_back(fields);
    lineStart = text.find("\r\n", i);
  }
  return rows;
}
