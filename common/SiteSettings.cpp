#include "common/SiteSettings.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>

// Built with SI_NO_CONVERSION: keys and values are bytes as they stand in
// the file (CP932 or ASCII).
#include <SimpleIni.h>

#include "common/AppDir.h"
#include "common/NumberText.h"

namespace {

constexpr const char* kSection = "Site";

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A host goes into URLs as it is, so only a plain name or address and an
// optional port are accepted: nothing that could add a path, a query or a
// user name to the URL.
bool IsValidHost(const std::string& host) {
  const std::size_t colon = host.find(':');
  const std::string name = host.substr(0, colon);
  if (name.empty()) return false;
  for (char c : name) {
    if (!IsHostChar(c)) return false;
  }
  if (colon == std::string::npos) return true;
  const std::string port = host.substr(colon + 1);
  int value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

std::mutex& CurrentMutex() {
  static std::mutex mutex;
  return mutex;
}

TSiteSettings& Current() {
  static TSiteSettings settings;
  return settings;
}

}  // namespace

std::filesystem::path SiteSettingsPath() { return AppDir() / "db" / "site.ini"; }

bool LoadSiteSettings(const std::filesystem::path& path, TSiteSettings& settings, std::string& error) {
  settings = TSiteSettings{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // no file: no hosts, default pause
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CSimpleIniA ini;
  const std::string file = path.filename().string();
  if (ini.LoadData(text) < 0) {
    error = file + " が読めません。";
    return false;
  }
  const auto get = [&](const char* key) { return std::string(ini.GetValue(kSection, key, "")); };

  struct THostKey {
    const char* key;
    std::string* target;
  };
  const THostKey hosts[] = {
      {"YamatoAddressHost", &settings.YamatoAddressHost},
      {"YamatoSearchHost", &settings.YamatoSearchHost},
      {"YamatoListHost", &settings.YamatoListHost},
      {"SagawaHost", &settings.SagawaHost},
  };
  for (const THostKey& host : hosts) {
    *host.target = get(host.key);
    if (!host.target->empty() && !IsValidHost(*host.target)) {
      error = file + " の [Site] " + host.key + " はホスト名（またはホスト名:ポート）で指定してください: " +
              *host.target;
      return false;
    }
  }

  const std::string caFile = get("CaFile");
  if (!caFile.empty()) {
    settings.CaFile = std::filesystem::path(caFile).is_absolute() ? std::filesystem::path(caFile)
                                                                   : AppDir() / caFile;
    if (!std::filesystem::is_regular_file(settings.CaFile)) {
      error = file + " の [Site] CaFile のファイルが見つかりません: " + settings.CaFile.string();
      return false;
    }
  }

  const std::string pauseText = get("PauseMs");
  const int pause = StrToIntDef(pauseText, -1);
  if (pauseText.empty()) {
    settings.PauseMs = 500;
  } else if (pause < 0 || pause > 60000) {
    error = file + " の [Site] PauseMs は 0～60000 の整数で指定してください。";
    return false;
  } else {
    settings.PauseMs = pause;
  }
  return true;
}

std::string SiteHostMissingMessage(const std::string& key) {
  return "db/site.ini の [Site] " + key + " が設定されていません。\n接続先のホスト名を設定してください。";
}

TSiteSettings CurrentSiteSettings() {
  std::lock_guard lock(CurrentMutex());
  return Current();
}

void SetCurrentSiteSettings(const TSiteSettings& settings) {
  std::lock_guard lock(CurrentMutex());
  Current() = settings;
}
