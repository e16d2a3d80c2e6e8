#include "common/ScratchFile.h"

#include <atomic>
#include <string>
#include <string_view>
#include <system_error>

#include "common/ProcessFiles.h"

namespace {

constexpr const char* kPrefix = "tmp-";
constexpr const char* kSuffix = ".dat";
// Names taken by files of a crashed process that had the same id are
// skipped; this many are tried before giving up.
constexpr int kAttempts = 100;

std::atomic<std::int64_t> g_lastNumber{0};

std::filesystem::path NextName(const std::filesystem::path& folder) {
  return folder / (kPrefix + std::to_string(CurrentProcessId()) + "-" + std::to_string(++g_lastNumber) + kSuffix);
}

// The decimal number at the start of text (at most 18 digits); the
// number of digits read, 0 when there are none.
std::size_t ReadNumber(std::string_view text, std::int64_t& number) {
  std::size_t digits = 0;
  number = 0;
  while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9') {
    number = number * 10 + (text[digits] - '0');
    ++digits;
  }
  return digits;
}

// The process id in a scratch file's name "tmp-<pid>-<n>.dat"; false for
// any other name.
bool ScratchOwner(const std::string& name, std::int64_t& pid) {
  std::string_view rest(name);
  const std::string_view prefix(kPrefix);
  const std::string_view suffix(kSuffix);
  if (rest.size() <= prefix.size() + suffix.size() || rest.substr(0, prefix.size()) != prefix ||
      rest.substr(rest.size() - suffix.size()) != suffix) {
    return false;
  }
  rest = rest.substr(prefix.size(), rest.size() - prefix.size() - suffix.size());
  const std::size_t pidDigits = ReadNumber(rest, pid);
  if (pidDigits == 0 || pidDigits >= rest.size() || rest[pidDigits] != '-') return false;
  std::int64_t number = 0;
  rest = rest.substr(pidDigits + 1);
  return !rest.empty() && ReadNumber(rest, number) == rest.size();
}

}  // namespace

TScratchFile::TScratchFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

TScratchFile::~TScratchFile() { Remove(); }

const std::filesystem::path& TScratchFile::Path() {
  // Once made, or once failed, the same name: a message names the file tried.
  if (!path_.empty()) return path_;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path_ = NextName(folder_);
    const TCreateNew result = CreateNewFile(path_);
    if (result == TCreateNew::Created) {
      created_ = true;
      break;
    }
    if (result == TCreateNew::Failed) break;
  }
  return path_;
}

void TScratchFile::Remove() {
  if (created_) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path_, ec)) std::filesystem::remove(path_, ec);
  }
  created_ = false;
  path_.clear();
}

void RemoveStaleScratchFiles(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  const std::filesystem::directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    std::int64_t pid = 0;
    std::error_code fileEc;
    if (!ScratchOwner(it->path().filename().string(), pid) || !it->is_regular_file(fileEc)) continue;
    if (pid == CurrentProcessId() || ProcessRunning(pid)) continue;
    std::filesystem::remove(it->path(), fileEc);
  }
}
