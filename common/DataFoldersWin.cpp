#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "common/DataFoldersBackend.h"

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kFolderName = L"Minaseru";

// The system's folder id of this user (%APPDATA%, %LOCALAPPDATA%); empty
// when the system has none.
fs::path KnownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  fs::path folder = SUCCEEDED(result) && path != nullptr ? fs::path(path) : fs::path();
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

TDataFolders UserDataFolders(const fs::path& programDir, const TGetEnv&) {
  const fs::path roaming = KnownFolder(FOLDERID_RoamingAppData);
  const fs::path local = KnownFolder(FOLDERID_LocalAppData);
  if (roaming.empty() || local.empty()) return {};
  TDataFolders folders;
  folders.PerUser = true;
  folders.Settings = roaming / kFolderName;
  folders.AreaData = local / kFolderName;
  folders.Scratch = folders.AreaData / L"tmp";
  // The installer puts the delivered data in data\ beside the programs.
  folders.Delivered = programDir / L"data";
  folders.RelativeBase = folders.Settings;
  return folders;
}
