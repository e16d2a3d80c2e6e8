#include <pwd.h>
#include <unistd.h>

#include "common/DataFoldersBackend.h"
#include "common/PathText.h"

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
  const passwd* account = getpwuid(getuid());
  if (account != nullptr && account->pw_dir != nullptr) return account->pw_dir;
  return fs::current_path();
}

}  // namespace

TDataFolders UserDataFolders(const fs::path& programDir, const TGetEnv& env) {
  TDataFolders folders;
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
