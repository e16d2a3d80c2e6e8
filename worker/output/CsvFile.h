#pragma once

// The CSV file a job writes: CP932 bytes, no byte-order mark, every line
// (the header and each row) ending in CR LF on every system.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/ContentDigest.h"

// One CSV line: each field in double quotes, a double quote inside a field
// doubled, the fields joined by ",". CsvLine({"a", "b\"c"}) == "\"a\",\"b\"\"c\"".
std::string CsvLine(const std::vector<std::string>& fields);

// The output file of a job. Each line is flushed as it is written, so that
// what a job wrote survives a crash or a kill.
class TCsvFile {
 public:
  TCsvFile() = default;
  ~TCsvFile();
  TCsvFile(const TCsvFile&) = delete;
  TCsvFile& operator=(const TCsvFile&) = delete;

  // Creates or empties the file (a link at its name is refused); false when
  // it cannot be opened for writing.
  bool Open(const std::filesystem::path& path);
  // Opens the file to go on after its first bytes, cutting off what follows
  // them, when those bytes have contentDigest; false, the file untouched,
  // when it is shorter, holds other bytes, or cannot be written.
  bool OpenAt(const std::filesystem::path& path, std::uint64_t bytes, const std::string& contentDigest);
  // How long the file is: what it held when opened and the lines written since.
  std::uint64_t Size() const { return bytes_; }
  // The digest of those bytes.
  std::string ContentDigest() const { return digest_.Hex(); }
  // Writes what was written through to the disk; false when that failed.
  bool Sync();
  // Writes text followed by CR LF; false when the write failed, the file
  // then cut back to the end of the line before.
  bool WriteLine(std::string_view text);
  // Closes the file; false when the last data could not be written.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t bytes_ = 0;
  TContentDigest digest_;
};
