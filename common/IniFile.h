#pragma once

// An INI file read and updated as the Windows profile functions do it:
// of two equal keys the first counts, a value in matching quotes ("0101"
// or '0101') loses them, and writing a key leaves the other sections, keys
// and comments of the file as they are. Keys and values are the file's
// bytes (CP932 or ASCII). One backend per platform: IniFileSimpleIni.cpp
// (SimpleIni), IniFileWin.cpp (GetPrivateProfileStringW and
// WritePrivateProfileStringW).

#include <filesystem>
#include <string>

class TIniFile {
 public:
  explicit TIniFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& Path() const { return path_; }

  // The value of key in section, or fallback when the file, the section or
  // the key is missing.
  std::string Read(const char* section, const char* key, const std::string& fallback) const;

  // Sets key in section, in the place of its first occurrence (appended to
  // the section when new). False when the file cannot be written.
  bool Write(const char* section, const char* key, const std::string& value);

 private:
  std::filesystem::path path_;
};
