/*
 * Writes CSV files. CsvLine quotes every field and doubles each quote inside it. TCsvFile owns one
 * file and writes CRLF-ended lines to it, flushing after each line; Open closes any file already
 * open, and the destructor closes it.
 */
#include "worker/CsvOutput.h"

// For example, {"a", "b\"c"} becomes "a","b""c", and an empty list gives an empty line.
std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += '"';
    // '"' (0x22) is never the second byte of a CP932 character, so a byte
    // scan is exact here.
    for (char c : fields[i]) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

TCsvFile::~TCsvFile() { Close(); }

bool TCsvFile::Open(const std::filesystem::path& path) {
  Close();
#if defined(_WIN32)
  file_ = _wfopen(path.c_str(), L"wb");
#else
  file_ = std::fopen(path.c_str(), "wb");
#endif
  return file_ != nullptr;
}

bool TCsvFile::WriteLine(std::string_view text) {
  if (file_ == nullptr) return false;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fwrite("\r\n", 1, 2, file_) == 2;
  // Flushing each line makes a write error show up on that line rather than at close; the flush is
  // tried even when a write already failed.
  return std::fflush(file_) == 0 && written;
}

bool TCsvFile::Close() {
  if (file_ == nullptr) return true;
  // The pointer is cleared even when fclose fails, so a second Close returns true.
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}
