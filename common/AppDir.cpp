/*
 * Finds the installation folder. A path given to SetAppDir, made absolute and kept in a
 * function-local static, overrides the executable's own folder; an empty override means none was
 * given.
 */
#include "common/AppDir.h"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

std::filesystem::path& AppDirOverride() {
  static std::filesystem::path dir;
  return dir;
}

}  // namespace

std::filesystem::path ExecutableDir() {
#if defined(_WIN32)
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  // Only the n characters written are used, and the parent of the module path is the folder.
  return std::filesystem::path(std::wstring(buffer, n)).parent_path();
#else
  std::error_code ec;
  // On error, reading /proc/self/exe falls back to the current working directory.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
#endif
}

std::filesystem::path AppDir() {
  const std::filesystem::path& dir = AppDirOverride();
  return dir.empty() ? ExecutableDir() : dir;
}

bool AppDirGiven() { return !AppDirOverride().empty(); }

void SetAppDir(const std::filesystem::path& dir) { AppDirOverride() = std::filesystem::absolute(dir); }
