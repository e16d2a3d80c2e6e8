#include "common/DataFolders.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "common/AppDir.h"
#include "common/DataFoldersBackend.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "minaseru";

// The XDG variable name when it holds an absolute path, else fallback.
fs::path XdgFolder(const TGetEnv& env, const char* name, const fs::path& fallback) {
  const char* value = env(name);
  if (value != nullptr && *value != '\0') {
    const fs::path path = PathFromUtf8(value);
    if (path.is_absolute()) return path;
  }
  return fallback;
}

fs::path HomeFolder(const TGetEnv& env) {
  const char* home = env("HOME");
  if (home != nullptr && *home != '\0') return PathFromUtf8(home);
  return AccountHomeFolder();
}

}  // namespace

TDataFolders DataFoldersFor(const fs::path& programDir, bool folderGiven, const TGetEnv& env) {
  TDataFolders folders;
  std::error_code ec;
  if (folderGiven || !UserFoldersPossible() || fs::is_directory(programDir / "db", ec)) {
    const fs::path db = programDir / "db";
    folders.Settings = folders.AreaData = folders.Scratch = folders.Delivered = db;
    folders.RelativeBase = programDir;
    return folders;
  }
  folders.PerUser = true;
  const fs::path home = HomeFolder(env);
  folders.Settings = XdgFolder(env, "XDG_CONFIG_HOME", home / ".config") / kFolderName;
  folders.AreaData = XdgFolder(env, "XDG_DATA_HOME", home / ".local" / "share") / kFolderName;
  const fs::path cache = XdgFolder(env, "XDG_CACHE_HOME", home / ".cache");
  folders.Scratch = XdgFolder(env, "XDG_RUNTIME_DIR", cache) / kFolderName;
  folders.Delivered = programDir.parent_path() / "share" / kFolderName;
  folders.RelativeBase = folders.Settings;
  return folders;
}

TDataFolders DataFolders() {
  return DataFoldersFor(AppDir(), AppDirGiven(), [](const char* name) { return std::getenv(name); });
}

void EnsureFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    throw std::runtime_error("フォルダ「" + PathToUtf8(folder) +
                             "」を作れません: " + (ec ? ec.message() : std::string("フォルダではありません")));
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
                             "」にコピーできません: " + ec.message());
  }
}
