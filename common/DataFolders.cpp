#include "common/DataFolders.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/AppDir.h"
#include "common/DataFoldersBackend.h"
#include "common/FileErrorText.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"

namespace fs = std::filesystem;

namespace {

// Whether the program can make files in folder: a file made and removed
// again (permissions, a read-only medium and a folder the system protects
// alike).
bool FolderWritable(const fs::path& folder) {
  const fs::path probe = folder / (".minaseru-write-" + std::to_string(CurrentProcessId()));
  std::error_code ec;
  const bool made = std::ofstream(probe, std::ios::binary).good();
  fs::remove(probe, ec);
  return made;
}

}  // namespace

TDataFolders DataFoldersFor(const fs::path& programDir, bool folderGiven, const TGetEnv& env) {
  const fs::path db = programDir / "db";
  std::error_code ec;
  const bool hasDb = fs::is_directory(db, ec);
  if (!folderGiven && !(hasDb && FolderWritable(db))) {
    TDataFolders folders = UserDataFolders(programDir, env);
    if (folders.PerUser) {
      // A program folder the user cannot write to still delivers its data.
      if (hasDb) folders.Delivered = db;
      return folders;
    }
  }
  TDataFolders folders;
  folders.Settings = folders.AreaData = folders.Scratch = folders.Delivered = db;
  folders.RelativeBase = programDir;
  return folders;
}

TDataFolders DataFolders() {
  // Decided once for each installation folder: the probe of db/ writes.
  static std::mutex mutex;
  static std::optional<std::pair<fs::path, bool>> decidedFor;
  static TDataFolders decided;
  const std::lock_guard lock(mutex);
  std::pair<fs::path, bool> key{AppDir(), AppDirGiven()};
  if (decidedFor != key) {
    decided = DataFoldersFor(key.first, key.second, [](const char* name) { return std::getenv(name); });
    decidedFor = std::move(key);
  }
  return decided;
}

void EnsureFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    throw std::runtime_error("フォルダ「" + PathToUtf8(folder) +
                             "」を作れません: " + (ec ? FileErrorText(ec) : std::string("フォルダではありません")));
  }
}

void PrepareDataFolders(const TDataFolders& folders) {
  if (!folders.PerUser) return;
  EnsureFolder(folders.Scratch);
  const fs::path target = folders.AreaData / "msr_data.db";
  const fs::path delivered = folders.Delivered / "msr_data.db";
  std::error_code ec;
  // Without a delivered database there is nothing to copy: the program
  // then reports the missing database as it always has.
  if (fs::exists(target, ec) || !fs::is_regular_file(delivered, ec)) return;
  EnsureFolder(folders.AreaData);
  const fs::path temporary = folders.AreaData / ("msr_data.db.tmp-" + std::to_string(CurrentProcessId()));
  fs::copy_file(delivered, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error("エリアデータベースを「" + PathToUtf8(folders.AreaData) +
                             "」にコピーできません: " + FileErrorText(ec));
  }
}
