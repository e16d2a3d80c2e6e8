#include "worker/output/CsvFile.h"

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
  file_ = OpenFileNoFollow(path, TOpenMode::CreateOrEmpty);
  bytes_ = 0;
  digest_ = TContentDigest{};
  return file_ != nullptr;
}

bool TCsvFile::OpenAt(const std::filesystem::path& path, std::uint64_t bytes, const std::string& contentDigest) {
  Close();
  std::FILE* file = OpenFileNoFollow(path, TOpenMode::Existing);
  if (file == nullptr) return false;
  TContentDigest digest;
  if (!DigestFileStart(file, bytes, digest) || digest.Hex() != contentDigest || !TruncateFile(file, bytes)) {
    std::fclose(file);
    return false;
  }
  file_ = file;
  bytes_ = bytes;
  digest_ = digest;
  return true;
}

bool TCsvFile::Sync() { return file_ != nullptr && SyncToDisk(file_); }

bool TCsvFile::WriteLine(std::string_view text) {
  if (file_ == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                       std::fwrite("\r\n", 1, 2, file_) == 2 && std::fflush(file_) == 0;
  if (!written) {
    // A full disk leaves the line half on it: the file ends with the last
    // complete line again.
    TruncateFile(file_, bytes_);
    return false;
  }
  bytes_ += text.size() + 2;
  digest_.Add(text);
  digest_.Add("\r\n");
  return true;
}

bool TCsvFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}
