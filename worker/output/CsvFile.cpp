#include "worker/output/CsvFile.h"

#include <system_error>

#include "common/ProcessFiles.h"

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
  file_ = OpenFile(path, "wb");
  bytes_ = 0;
  return file_ != nullptr;
}

bool TCsvFile::OpenAt(const std::filesystem::path& path, std::uint64_t bytes) {
  Close();
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) < bytes || ec) return false;
  std::filesystem::resize_file(path, bytes, ec);
  if (ec) return false;
  file_ = OpenFile(path, "ab");
  bytes_ = bytes;
  return file_ != nullptr;
}

bool TCsvFile::Sync() { return file_ != nullptr && SyncToDisk(file_); }

bool TCsvFile::WriteLine(std::string_view text) {
  if (file_ == nullptr) return false;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fwrite("\r\n", 1, 2, file_) == 2;
  if (written) bytes_ += text.size() + 2;
  return std::fflush(file_) == 0 && written;
}

bool TCsvFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}
