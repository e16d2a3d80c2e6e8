#pragma once

// A job's output file read back, whatever its format: the format is told
// by its first bytes (a UTF-8 byte-order mark: CSV in UTF-8; "{": GeoJSON;
// anything else: CSV in CP932) and the kind by its header (the CSV's first
// line, the GeoJSON's "columns" member or, without it, the first feature's
// property names). The file is opened once and streamed, so reading costs
// the memory of one row, whatever the file: a record or a value longer
// than kMaxRecordBytes, a quote left open, a row with more fields than the
// header, and a file that is no regular file (a folder, a device, a pipe)
// are refused with the reason.
//
//   TResultFile file;
//   if (!file.Open(path, why)) ...;       // why: UTF-8, for the user
//   file.ReadRows([](std::vector<std::string>& fields) { ... }, why);

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "worker/kinds/ListingKind.h"
#include "worker/output/OutputFormat.h"

// The longest CSV record (which may span lines) or JSON value read.
inline constexpr std::size_t kMaxRecordBytes = 1024 * 1024;

class TResultFile {
 public:
  // Reads the file's format and kind; false (with why) when it cannot be
  // read or its header is not one of a job's.
  bool Open(const std::filesystem::path& path, std::string& why);

  TOutputFormat Format() const { return format_; }
  ListingKind Kind() const { return kind_; }

  // Calls row with each row's fields (CP932, in the kind's column order;
  // missing ones empty), in file order; false (with why, naming the line or
  // byte) when the file turns out malformed on the way. Once per Open.
  bool ReadRows(const std::function<void(std::vector<std::string>& fields)>& row, std::string& why);

 private:
  std::filesystem::path path_;
  std::ifstream in_;
  TOutputFormat format_ = TOutputFormat::Csv;
  ListingKind kind_ = ListingKind::YamatoCenters;
};

// Splits one CSV record (CP932 or UTF-8, without its line end) into
// fields: quoted ones with their doubled quotes undone, unquoted ones as
// they are. "\"a\",\"b\"\"c\",d" gives {"a", "b\"c", "d"}. The bytes '"'
// and ',' are never part of a CP932 or UTF-8 multi-byte character.
void ParseCsvRecord(const std::string& record, std::vector<std::string>& fields);
