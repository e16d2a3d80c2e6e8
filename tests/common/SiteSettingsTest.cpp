/*
 * Checks reading the "[Site]" section of the site settings file into TSiteSettings, including its
 * defaults and its checks on host, pause, timeout and CA file values. It also checks
 * EffectivePauseMs, which lets a pause below 500 ms stand only when every host is the machine
 * itself. MissingHostKey is checked to name the first unset host a listing kind needs. The fixture
 * points the app folder at a temporary folder, so the settings path and relative CA file names
 * resolve there.
 */
#include "common/SiteSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/AppDir.h"
#include "tests/support/TempDir.h"
#include "worker/kinds/ListingKinds.h"

namespace {

class SiteSettingsTest : public ::testing::Test {
 protected:
  // Has to run before any test calls SiteSettingsPath.
  void SetUp() override { SetAppDir(dir_.Path()); }

  bool Load(const std::string& text) {
    std::ofstream(SiteSettingsPath(), std::ios::binary) << text;
    // Cleared so that a message left from an earlier case cannot satisfy a later check.
    error_.clear();
    return LoadSiteSettings(SiteSettingsPath(), settings_, error_);
  }

  TTempDir dir_;
  TSiteSettings settings_;
  std::string error_;
};

TEST_F(SiteSettingsTest, MissingFileGivesNoHostsAndTheDefaultPause) {
  // No file was written here; a missing file still loads, with empty hosts, a 500 ms pause and a
  // 120000 ms timeout.
  ASSERT_TRUE(LoadSiteSettings(SiteSettingsPath(), settings_, error_));
  EXPECT_EQ(settings_.SagawaHost, "");
  EXPECT_EQ(settings_.PauseMs, 500);
  EXPECT_EQ(settings_.DownloadTimeoutMs, 120000);
}

TEST_F(SiteSettingsTest, ReadsEveryKey) {
  // CaFile must name an existing file, or the load fails (see the "missing.pem" case).
  std::ofstream(dir_.Path() / "db" / "extra.pem") << "pem";
  // Keys outside [Site] and lines starting with ";" are ignored, so the [Other] SagawaHost does
  // not count.
  ASSERT_TRUE(
      Load("; comment\n[Other]\nSagawaHost=ignored\n[Site]\nYamatoAddressHost=addr.example.jp\n"
           "YamatoSearchHost=search.example.jp\nYamatoListHost=127.0.0.1:8080\nSagawaHost=b.example.jp:443\n"
           "CaFile=db/extra.pem\nPauseMs=0\nDownloadTimeoutMs=1500\n"))
      << error_;
  EXPECT_EQ(settings_.YamatoAddressHost, "addr.example.jp");
  EXPECT_EQ(settings_.YamatoSearchHost, "search.example.jp");
  EXPECT_EQ(settings_.YamatoListHost, "127.0.0.1:8080");
  EXPECT_EQ(settings_.SagawaHost, "b.example.jp:443");
  // The relative CaFile name is resolved against the app folder.
  EXPECT_EQ(settings_.CaFile, dir_.Path() / "db/extra.pem");
  EXPECT_EQ(settings_.PauseMs, 0);
  EXPECT_EQ(settings_.DownloadTimeoutMs, 1500);
}

TEST_F(SiteSettingsTest, RejectsValuesThatWouldChangeTheUrlOrMakeNoSense) {
  struct Case {
    const char* text;
    const char* key;  // named in the message
  };
  // Hosts are rejected for path or query characters, user info, a port above 65535 or an empty
  // port, unbalanced or trailing brackets, and an IPv6 zone. Values are rejected for a negative or
  // non-numeric pause, a timeout of 0 or above 3600000, and a CA file that is not there.
  const Case cases[] = {
      {"[Site]\nSagawaHost=evil.example/path?\n", "SagawaHost"},
      {"[Site]\nYamatoListHost=user@host\n", "YamatoListHost"},
      {"[Site]\nYamatoSearchHost=host:99999\n", "YamatoSearchHost"},
      {"[Site]\nYamatoAddressHost=host:\n", "YamatoAddressHost"},
      {"[Site]\nSagawaHost=[::1\n", "SagawaHost"},
      {"[Site]\nSagawaHost=[::1]x\n", "SagawaHost"},
      {"[Site]\nSagawaHost=[fe80::1%eth0]\n", "SagawaHost"},
      {"[Site]\nPauseMs=-1\n", "PauseMs"},
      {"[Site]\nPauseMs=soon\n", "PauseMs"},
      {"[Site]\nDownloadTimeoutMs=0\n", "DownloadTimeoutMs"},
      {"[Site]\nDownloadTimeoutMs=3600001\n", "DownloadTimeoutMs"},
      {"[Site]\nCaFile=missing.pem\n", "CaFile"},
  };
  // A name the system refuses to look up (too long, or in a folder that
  // cannot be entered) is a message, not the program's end.
  const std::string tooLong = "[Site]\nCaFile=" + std::string(5000, 'x') + ".pem\n";
  // site.ini is a file, so a path through it cannot be entered.
  const std::string throughAFile = "[Site]\nCaFile=db/site.ini/extra.pem\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(Load(c.text));
    EXPECT_NE(error_.find(c.key), std::string::npos) << error_;
  }
  for (const std::string& text : {tooLong, throughAFile}) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_FALSE(Load(text));
    EXPECT_NE(error_.find("CaFile"), std::string::npos) << error_;
  }
}

TEST_F(SiteSettingsTest, TakesABracketedIpv6Address) {
  ASSERT_TRUE(Load("[Site]\nSagawaHost=[::1]:8443\nYamatoListHost=[::1]\n")) << error_;
  EXPECT_EQ(settings_.SagawaHost, "[::1]:8443");
  EXPECT_EQ(settings_.YamatoListHost, "[::1]");
}

TEST(PauseFloor, OnlyTheMachineItselfGetsAShorterPause) {
  struct Case {
    std::vector<std::string> hosts;
    int pauseMs;
    int effective;
  };
  const Case cases[] = {
      {{"127.0.0.1:8080"}, 0, 0},
      {{"127.1.2.3"}, 100, 100},
      {{"localhost:80", "LocalHost"}, 0, 0},
      {{"[::1]:8443"}, 0, 0},
      {{"127.0.0.1:8080", "search.example.jp"}, 0, 500},  // one real site is enough
      {{"127.0.0.1.example.jp"}, 0, 500},
      {{"127.0.0"}, 0, 500},
      {{"127.0.0.1234"}, 0, 500},
      {{"127.999.0.1"}, 0, 500},  // no address
      {{"127.0.0.256"}, 0, 500},
      {{"127.0.0.-1"}, 0, 500},
      {{"127..0.1"}, 0, 500},
      {{"127.0.0.1."}, 0, 500},
      {{"127.255.255.254:9"}, 0, 0},
      {{"0.0.0.0"}, 499, 500},
      {{"search.example.jp"}, 800, 800},  // longer pauses are kept
      {{""}, 0, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hosts[0] + " " + std::to_string(c.pauseMs));
    TSiteSettings site;
    site.PauseMs = c.pauseMs;
    EXPECT_EQ(EffectivePauseMs(site, c.hosts), c.effective);
  }
}

TEST(MissingHostKey, NamesTheFirstHostAJobNeeds) {
  TSiteSettings site;
  // YamatoCenters needs YamatoSearchHost first, then YamatoListHost. An empty result means nothing
  // is missing.
  EXPECT_EQ(MissingHostKey(ListingKind::YamatoCenters, site), "YamatoSearchHost");
  site.YamatoSearchHost = "s";
  EXPECT_EQ(MissingHostKey(ListingKind::YamatoCenters, site), "YamatoListHost");
  site.YamatoListHost = "l";
  EXPECT_EQ(MissingHostKey(ListingKind::YamatoCenters, site), "");
  EXPECT_EQ(MissingHostKey(ListingKind::YamatoAreaStores, site), "YamatoAddressHost");
  EXPECT_EQ(MissingHostKey(ListingKind::SagawaBranches, site), "SagawaHost");
  EXPECT_NE(SiteHostMissingMessage("SagawaHost").find("SagawaHost"), std::string::npos);
}

}  // namespace
