// INI files through the Windows profile functions. The file is in the ANSI
// code page (932 on a Japanese system); values are handed over as UTF-16
// and kept here as CP932 bytes.

#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "common/IniFile.h"

namespace {

std::wstring Wide(const std::string& text, UINT codePage) {
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Cp932(const std::wstring& wide) {
  const int n = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

}  // namespace

std::string TIniFile::Read(const char* section, const char* key, const std::string& fallback) const {
  // A key that is not there gives this marker, which no file value can be.
  static const wchar_t kMissing[] = L"\x1F\x1E";
  std::vector<wchar_t> buffer(4096);
  for (;;) {
    const DWORD n = GetPrivateProfileStringW(Wide(section, CP_ACP).c_str(), Wide(key, CP_ACP).c_str(), kMissing,
                                             buffer.data(), static_cast<DWORD>(buffer.size()), path_.c_str());
    if (n + 1 < buffer.size()) {
      const std::wstring value(buffer.data(), n);
      return value == kMissing ? fallback : Cp932(value);
    }
    buffer.resize(buffer.size() * 4);  // cut off: read again with room
  }
}

bool TIniFile::Write(const char* section, const char* key, const std::string& value) {
  return WritePrivateProfileStringW(Wide(section, CP_ACP).c_str(), Wide(key, CP_ACP).c_str(), Wide(value, 932).c_str(),
                                    path_.c_str()) != 0;
}
