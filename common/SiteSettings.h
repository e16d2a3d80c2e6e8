#pragma once

// The carriers' hosts and the download settings of an installation, read
// from site.ini in the settings folder (DataFolders.h: db/ of a portable
// installation, else the user's configuration folder):
//
//   [Site]
//   YamatoAddressHost=   address-list search (http)
//   YamatoSearchHost=    map provider's location search and detail pages (http)
//   YamatoListHost=      map provider's list pages (http)
//   SagawaHost=          branch search (https)
//   CaFile=              optional extra CA bundle, relative to the installation folder
//   PauseMs=500          pause after every download, in milliseconds; below
//                        500 only when every host of a job is this machine
//   DownloadTimeoutMs=120000
//                        the longest one download may take, in milliseconds,
//                        from its request to its last byte
//
// A host is a host name, an IPv4 address or a bracketed IPv6 address,
// optionally followed by ":port".

#include <filesystem>
#include <string>
#include <vector>

struct TSiteSettings {
  std::string YamatoAddressHost;
  std::string YamatoSearchHost;
  std::string YamatoListHost;
  std::string SagawaHost;
  std::filesystem::path CaFile;  // empty: the system's CA store only
  int PauseMs = 500;
  // A site that sends a byte now and then never trips a stall limit, so a
  // download also has a limit on its whole length; cut off, it failed at
  // the transport level.
  int DownloadTimeoutMs = 120000;
  // "name:port:address" entries that resolve a host name to a fixed address,
  // as curl's resolve list takes them. Not read from the file; the tests
  // reach the loopback site under another name with it.
  std::vector<std::string> Resolve;
};

// The shortest pause the carriers' sites get after a download, in milliseconds.
inline constexpr int kMinPauseMs = 500;

// The settings file: site.ini in the settings folder (DataFolders().Settings).
std::filesystem::path SiteSettingsPath();

// Reads the settings file. A missing file gives the defaults (no hosts); a
// file that cannot be parsed, a malformed host, CaFile or PauseMs gives false
// and a message (UTF-8) naming the file and the key.
bool LoadSiteSettings(const std::filesystem::path& path, TSiteSettings& settings, std::string& error);

// The message (UTF-8) for a host key that a command needs and that is not
// set, naming the settings file read:
// 「/home/u/.config/minaseru/site.ini の [Site] SagawaHost が設定されていません。…」
std::string SiteHostMissingMessage(const std::string& key);

// True when host (with or without ":port") names this machine: "localhost",
// an address of 127.0.0.0/8 or "[::1]".
bool IsLoopbackHost(const std::string& host);

// The pause after each download of a job or command that talks to hosts:
// PauseMs, but at least kMinPauseMs unless every host is this machine (the
// test and demo sites).
int EffectivePauseMs(const TSiteSettings& settings, const std::vector<std::string>& hosts);

// What the command line says once when EffectivePauseMs raised PauseMs
// (UTF-8), naming the settings file read.
std::string PauseRaisedMessage(int pauseMs);
