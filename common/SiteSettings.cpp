/*
 * Reads the [Site] section of a settings file into TSiteSettings, checking each value and stopping
 * at the first bad one with a message that names the file and the key. Hosts must be a bare name
 * or address with an optional port, because they go into URLs unchanged. HostName strips the port
 * for both the validity and the loopback checks. IsLoopbackHost feeds EffectivePauseMs, which
 * allows a pause below kMinPauseMs only when every host of a job is this machine.
 */
#include "common/SiteSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <system_error>

#include "common/DataFolders.h"
#include "common/IniFile.h"
#include "common/NumberText.h"
#include "common/PathText.h"

namespace {

constexpr const char* kSection = "Site";

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsIpv6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// The host without its ":port": "example.jp:8080" -> "example.jp",
// "[::1]:8443" -> "[::1]".
std::string HostName(const std::string& host) {
  // An IPv6 address contains colons, so its port can only follow the closing bracket. Without a
  // ']' the whole text is returned, and IsValidHost then rejects it.
  if (!host.empty() && host[0] == '[') {
    const std::size_t close = host.find(']');
    return close == std::string::npos ? host : host.substr(0, close + 1);
  }
  // With no colon, find returns npos and the whole host is the name.
  return host.substr(0, host.find(':'));
}

// A host goes into URLs as it is, so only a plain name or address and an
// optional port are accepted: nothing that could add a path, a query or a
// user name to the URL.
bool IsValidHost(const std::string& host) {
  const std::string name = HostName(host);
  if (name.empty()) return false;
  if (name[0] == '[') {
    // The size check rejects "[]", which has nothing between its brackets.
    if (name.size() < 3 || name.back() != ']') return false;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      if (!IsIpv6Char(name[i])) return false;
    }
  } else {
    for (char c : name) {
      if (!IsHostChar(c)) return false;
    }
  }
  if (name.size() == host.size()) return true;
  // Something other than a port after the name fails, e.g. "[::1]x".
  if (host[name.size()] != ':') return false;
  const std::string port = host.substr(name.size() + 1);
  int value = 0;
  // from_chars takes no sign or spaces, so "+80" and "" fail and "99999" is out of range. Leading
  // zeros pass: "08080" reads as 8080.
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

}  // namespace

std::filesystem::path SiteSettingsPath() { return DataFolders().Settings / "site.ini"; }

bool LoadSiteSettings(const std::filesystem::path& path, TSiteSettings& settings, std::string& error) {
  // Starting from a fresh struct means no value from an earlier load survives, even when this load
  // fails.
  settings = TSiteSettings{};
  std::error_code ec;
  // The non-throwing is_regular_file treats a missing path or a path that cannot be examined as no
  // file.
  if (!std::filesystem::is_regular_file(path, ec)) return true;  // no file: no hosts, default pause
  const TIniFile ini(path);
  const std::string file = PathToUtf8(path.filename());
  // A key that is absent reads as an empty string.
  const auto get = [&](const char* key) { return ini.Read(kSection, key, ""); };

  struct THostKey {
    const char* key;
    std::string* target;
  };
  // One table drives the same check for every host; its order decides which bad host is reported
  // first.
  const THostKey hosts[] = {
      {"YamatoAddressHost", &settings.YamatoAddressHost},
      {"YamatoSearchHost", &settings.YamatoSearchHost},
      {"YamatoListHost", &settings.YamatoListHost},
      {"SagawaHost", &settings.SagawaHost},
  };
  for (const THostKey& host : hosts) {
    *host.target = get(host.key);
    // An empty host passes: the key is simply unset.
    if (!host.target->empty() && !IsValidHost(*host.target)) {
      error =
          file + " の [Site] " + host.key + " はホスト名（またはホスト名:ポート）で指定してください: " + *host.target;
      return false;
    }
  }

  const std::string caFile = get("CaFile");
  if (!caFile.empty()) {
    // A relative CaFile is resolved against DataFolders().RelativeBase, not against the current
    // directory.
    settings.CaFile = std::filesystem::path(caFile).is_absolute() ? std::filesystem::path(caFile)
                                                                  : DataFolders().RelativeBase / caFile;
    // A name too long or a folder that cannot be looked into is as good as
    // missing: the non-throwing form, so a setting never ends the program.
    if (!std::filesystem::is_regular_file(settings.CaFile, ec)) {
      error = file + " の [Site] CaFile のファイルが見つかりません: " + PathToUtf8(settings.CaFile);
      return false;
    }
  }

  const std::string pauseText = get("PauseMs");
  // The fallback -1 lies below every accepted value, so a text that yields it fails the range
  // check below.
  const int pause = StrToIntDef(pauseText, -1);
  if (pauseText.empty()) {
    settings.PauseMs = 500;
  } else if (pause < 0 || pause > 60000) {
    error = file + " の [Site] PauseMs は 0～60000 の整数で指定してください。";
    return false;
  } else {
    settings.PauseMs = pause;
  }

  const std::string timeoutText = get("DownloadTimeoutMs");
  const int timeout = StrToIntDef(timeoutText, -1);
  if (timeoutText.empty()) {
    // The default comes from a fresh TSiteSettings, 120000.
    settings.DownloadTimeoutMs = TSiteSettings{}.DownloadTimeoutMs;
  } else if (timeout < 1000 || timeout > 3600000) {
    error = file + " の [Site] DownloadTimeoutMs は 1000～3600000 の整数で指定してください。";
    return false;
  } else {
    settings.DownloadTimeoutMs = timeout;
  }
  return true;
}

std::string SiteHostMissingMessage(const std::string& key) {
  return PathToUtf8(SiteSettingsPath()) + " の [Site] " + key +
         " が設定されていません。\n接続先のホスト名を設定してください。";
}

bool IsLoopbackHost(const std::string& host) {
  std::string name = HostName(host);
  // Lowercasing lets "LOCALHOST" match.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "localhost" || name == "[::1]") return true;
  // 127.a.b.c: four parts of one to three digits, each 0 to 255.
  if (name.rfind("127.", 0) != 0) return false;
  int parts = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    // The last part has no dot after it, so it runs to the end of the name.
    const std::size_t dot = std::min(name.find('.', start), name.size());
    const std::string_view part(name.data() + start, dot - start);
    unsigned value = 0;  // unsigned: a sign is no digit
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() || value > 255)
      return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

int EffectivePauseMs(const TSiteSettings& settings, const std::vector<std::string>& hosts) {
  // A pause at or above the minimum needs no host check.
  if (settings.PauseMs >= kMinPauseMs) return settings.PauseMs;
  for (const std::string& host : hosts) {
    if (!IsLoopbackHost(host)) return kMinPauseMs;
  }
  return settings.PauseMs;
}

std::string PauseRaisedMessage(int pauseMs) {
  return PathToUtf8(SiteSettingsPath()) + " の PauseMs=" + std::to_string(pauseMs) +
         " は接続先がこのコンピューターのときだけ使えます。" + "ダウンロードごとに " + std::to_string(kMinPauseMs) +
         " ミリ秒待ちます。";
}
