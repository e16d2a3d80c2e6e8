// Both Windows programs carry the project's one version number in their
// version resource, as Explorer's properties show it.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/win32/WideText.h"
#include "common/Version.h"

namespace {

// The Japanese string table's value named key, or "".
std::string VersionString(const std::filesystem::path& program, const wchar_t* key) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
  if (size == 0) return "";
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, data.data())) return "";
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\041104B0\\") + key;
  if (!VerQueryValueW(data.data(), query.c_str(), &value, &length) || length == 0) return "";
  return Utf8FromWide(std::wstring(static_cast<const wchar_t*>(value), length - 1));
}

TEST(VersionResource, BothProgramsCarryTheProjectsVersion) {
  for (const std::filesystem::path& program :
       {std::filesystem::path(MINASERU_WINDOW_PROGRAM), std::filesystem::path(MINASERU_CLI_PROGRAM)}) {
    SCOPED_TRACE(program.string());
    EXPECT_EQ(VersionString(program, L"ProductVersion"), kMinaseruVersion);
    EXPECT_EQ(VersionString(program, L"ProductName"), "ミナセル");
  }
}

}  // namespace
