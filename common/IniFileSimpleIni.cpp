// INI files through SimpleIni, built with SI_NO_CONVERSION so that keys and
// values stay the bytes of the file. Every key is loaded, repeated ones
// too, so that the first one can count.

#include <fstream>
#include <iterator>

#include <SimpleIni.h>

#include "common/IniFile.h"

namespace {

// The file as SimpleIni holds it; empty when it cannot be read.
void Load(const std::filesystem::path& path, CSimpleIniA& ini) {
  ini.SetSpaces(false);
  ini.SetMultiKey(true);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ini.LoadData(text);
}

}  // namespace

std::string TIniFile::Read(const char* section, const char* key, const std::string& fallback) const {
  CSimpleIniA ini;
  Load(path_, ini);
  const char* found = ini.GetValue(section, key, nullptr);
  if (found == nullptr) return fallback;
  std::string value = found;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

bool TIniFile::Write(const char* section, const char* key, const std::string& value) {
  CSimpleIniA ini;
  Load(path_, ini);
  // Each key is written once, in the place of its first occurrence.
  constexpr bool kReplace = true;
  ini.SetValue(section, key, value.c_str(), nullptr, kReplace);
  std::string text;
  ini.Save(text);
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}
