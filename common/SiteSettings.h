#pragma once

// The carriers' hosts and the download settings of an installation, read
// from db/site.ini:
//
//   [Site]
//   YamatoAddressHost=   address-list search (http)
//   YamatoSearchHost=    map provider's location search and detail pages (http)
//   YamatoListHost=      map provider's list pages (http)
//   SagawaHost=          branch search (https)
//   CaFile=              optional extra CA bundle, relative to the installation folder
//   PauseMs=500          pause after every download, in milliseconds
//
// A host is a host name or an IPv4 address, optionally followed by ":port".

#include <filesystem>
#include <string>

struct TSiteSettings {
  std::string YamatoAddressHost;
  std::string YamatoSearchHost;
  std::string YamatoListHost;
  std::string SagawaHost;
  std::filesystem::path CaFile;  // empty: the system's CA store only
  int PauseMs = 500;
};

// The settings file of the installation: AppDir() / "db/site.ini".
std::filesystem::path SiteSettingsPath();

// Reads the settings file. A missing file gives the defaults (no hosts); a
// file that cannot be parsed, a malformed host, CaFile or PauseMs gives false
// and a message (UTF-8) naming the file and the key.
bool LoadSiteSettings(const std::filesystem::path& path, TSiteSettings& settings, std::string& error);

// The message (UTF-8) for a host key that a command needs and that is not
// set: 「db/site.ini の [Site] SagawaHost が設定されていません。」
std::string SiteHostMissingMessage(const std::string& key);

// The settings every download of the process uses. Set them before a job or
// a maintenance command starts; reading gives a copy.
TSiteSettings CurrentSiteSettings();
void SetCurrentSiteSettings(const TSiteSettings& settings);
