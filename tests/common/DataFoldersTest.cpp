// Where the program keeps its files: the portable layout of an installation
// folder, the per-user layout of an installed program, and the first copy of
// the area database into the user's folder.

#include "common/DataFolders.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(_WIN32)
// shlobj.h first: knownfolders.h uses macros of windows.h without including it.
#include <shlobj.h>

#include <knownfolders.h>
#else
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>
#endif

#include "tests/support/TempDir.h"
#include "tests/support/Undeletable.h"

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
fs::path KnownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  const fs::path folder = path != nullptr ? fs::path(path) : fs::path();
  CoTaskMemFree(path);
  return folder;
}
#endif

// The settings and area-data folders of the user, for the environment the
// table below gives on Linux.
std::pair<fs::path, fs::path> UserFolders() {
#if defined(_WIN32)
  return {KnownFolder(FOLDERID_RoamingAppData) / "Minaseru", KnownFolder(FOLDERID_LocalAppData) / "Minaseru"};
#else
  return {"/x/config/minaseru", "/home/u/.local/share/minaseru"};
#endif
}

// Files in folder whose names start with prefix.
int FilesStartingWith(const fs::path& folder, const std::string& prefix) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with(prefix)) ++count;
  }
  return count;
}

TGetEnv EnvOf(const std::map<std::string, std::string>& values) {
  return [values](const char* name) -> const char* {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : it->second.c_str();
  };
}

class DataFoldersTest : public ::testing::Test {
 protected:
  // An installed program: <prefix>/bin without db/, the delivered data in
  // <prefix>/share/minaseru.
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(delivered_);
    std::ofstream(delivered_ / "msr_data.db", std::ios::binary) << std::string(200000, 'x');
  }

  TDataFolders Installed() const {
    return DataFoldersFor(bin_, false, EnvOf({{"HOME", (dir_.Path() / "home").string()}}));
  }

  TTempDir dir_;
  fs::path bin_ = dir_.Path() / "usr" / "bin";
  fs::path delivered_ = dir_.Path() / "usr" / "share" / "minaseru";
};

// Where each kind of installation keeps its files: portable wherever the
// program may write to db/ beside it or a folder was given; else the user's
// own folders, delivered data from the installation.
TEST_F(DataFoldersTest, PortableOrPerUserByTheProgramsFolder) {
  const auto env = EnvOf({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/x/config"}});
  const fs::path readOnly = dir_.Path() / "readonly";
  fs::create_directories(readOnly / "db");
  const bool refused = MakeUndeletable(readOnly / "db" / ".");
#if defined(_WIN32)
  // The installer's layout: the data beside the programs.
  const fs::path installedDelivered = bin_ / "data";
#else
  const fs::path installedDelivered = delivered_;
#endif
  struct TCase {
    const char* name;
    fs::path folder;
    bool given;
    bool perUser;
    fs::path delivered;  // per user
  };
  const TCase cases[] = {
      {"db/ beside the program", dir_.Path(), false, false, {}},
      {"--dir", bin_, true, false, {}},
      {"--dir to a read-only folder", readOnly, true, false, {}},
      {"installed, without db/", bin_, false, true, installedDelivered},
      {"a read-only db/ beside the program", readOnly, false, true, readOnly / "db"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder == readOnly && !c.given && !refused) continue;
    const TDataFolders folders = DataFoldersFor(c.folder, c.given, env);
    EXPECT_EQ(folders.PerUser, c.perUser);
    // Deciding leaves nothing behind in the program's folder.
    EXPECT_EQ(FilesStartingWith(c.folder / "db", ".minaseru"), 0);
    if (!c.perUser) {
      for (const fs::path& path : {folders.Settings, folders.AreaData, folders.Scratch, folders.Delivered}) {
        EXPECT_EQ(path, c.folder / "db");
      }
      EXPECT_EQ(folders.RelativeBase, c.folder);
      continue;
    }
    EXPECT_EQ(folders.Delivered, c.delivered);
    EXPECT_EQ(folders.RelativeBase, folders.Settings);
    EXPECT_EQ(folders.Settings, UserFolders().first);
    EXPECT_EQ(folders.AreaData, UserFolders().second);
  }
  if (refused) MakeUndeletable(readOnly / "db" / ".", false);
}

#if !defined(_WIN32)
TEST_F(DataFoldersTest, PerUserFoldersFollowTheXdgVariables) {
  struct TCase {
    std::map<std::string, std::string> env;
    const char* settings;
    const char* areaData;
    const char* scratch;
  };
  const TCase cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u/.config/minaseru", "/home/u/.local/share/minaseru", "/home/u/.cache/minaseru"},
      {{{"HOME", "/home/u"},
        {"XDG_CONFIG_HOME", "/c"},
        {"XDG_DATA_HOME", "/d"},
        {"XDG_CACHE_HOME", "/k"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "/c/minaseru",
       "/d/minaseru",
       "/run/user/1000/minaseru"},
      // Relative and empty values are ignored, as the XDG rules say.
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", ""}, {"XDG_RUNTIME_DIR", "run"}},
       "/home/u/.config/minaseru",
       "/home/u/.local/share/minaseru",
       "/home/u/.cache/minaseru"},
      {{{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/k"}},
       "/home/u/.config/minaseru",
       "/home/u/.local/share/minaseru",
       "/k/minaseru"},
  };
  for (const TCase& c : cases) {
    const TDataFolders folders = DataFoldersFor(bin_, false, EnvOf(c.env));
    EXPECT_TRUE(folders.PerUser);
    EXPECT_EQ(folders.Settings, fs::path(c.settings));
    EXPECT_EQ(folders.AreaData, fs::path(c.areaData));
    EXPECT_EQ(folders.Scratch, fs::path(c.scratch));
    EXPECT_EQ(folders.Delivered, delivered_);
    EXPECT_EQ(folders.RelativeBase, folders.Settings);
  }
}

TEST_F(DataFoldersTest, TheFirstStartCopiesTheDeliveredDatabaseAndLaterOnesKeepTheUsersOwn) {
  const TDataFolders folders = Installed();
  PrepareDataFolders(folders);
  EXPECT_TRUE(fs::is_directory(folders.Scratch));
  EXPECT_EQ(ReadFileBytes(folders.AreaData / "msr_data.db"), ReadFileBytes(delivered_ / "msr_data.db"));
  EXPECT_EQ(FilesStartingWith(folders.AreaData, "msr_data.db.tmp"), 0);

  // A rebuilt database is the user's: a new delivered one does not replace it.
  std::ofstream(folders.AreaData / "msr_data.db", std::ios::binary) << "rebuilt";
  std::ofstream(delivered_ / "msr_data.db", std::ios::binary) << "newer";
  PrepareDataFolders(folders);
  EXPECT_EQ(ReadFileBytes(folders.AreaData / "msr_data.db"), "rebuilt");
}

TEST_F(DataFoldersTest, AFolderThatCannotBeMadeIsNamed) {
  // A file where the data folder's parent should be: no folder can be made
  // there, for root as for anyone.
  std::ofstream(dir_.Path() / "file") << "x";
  const TDataFolders folders = DataFoldersFor(
      bin_, false,
      EnvOf({{"HOME", (dir_.Path() / "home").string()}, {"XDG_DATA_HOME", (dir_.Path() / "file" / "share").string()}}));
  try {
    PrepareDataFolders(folders);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find((dir_.Path() / "file" / "share" / "minaseru").string()), std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(fs::exists(dir_.Path() / "file" / "share"));
}

// In a child process: PrepareDataFolders with files limited to bytes;
// exits 3 when it fails naming the data folder.
[[noreturn]] void CopyWithFilesUpTo(rlim_t bytes, const TDataFolders& folders) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
  try {
    PrepareDataFolders(folders);
  } catch (const std::runtime_error& error) {
    _exit(std::string(error.what()).find(folders.AreaData.string()) != std::string::npos ? 3 : 4);
  }
  _exit(0);
}

// A home that fills up during the copy (a file size limit stands in for the
// full disk): the copy fails with the folder named and leaves no part of it.
TEST_F(DataFoldersTest, AFullHomeLeavesNoPartialCopy) {
  const TDataFolders folders = Installed();
  EnsureFolder(folders.AreaData);
  EXPECT_EXIT(CopyWithFilesUpTo(64 * 1024, folders), ::testing::ExitedWithCode(3), "");
  EXPECT_FALSE(fs::exists(folders.AreaData / "msr_data.db"));
  EXPECT_EQ(FilesStartingWith(folders.AreaData, "msr_data.db"), 0);
}
#endif

}  // namespace
