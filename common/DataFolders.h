#pragma once

// Where the program keeps its files.
//
// Portable: everything in db/ of the installation folder (the Windows zip's
// folder, a build folder, --dir). That is the layout whenever a folder was
// given, and whenever the program's folder holds db/ the program can write
// to.
//
// Per user (an installed program, or one whose db/ is read only):
//   Linux
//     msr.ini, site.ini   $XDG_CONFIG_HOME/minaseru   (~/.config/minaseru)
//     msr_data.db         $XDG_DATA_HOME/minaseru     (~/.local/share/minaseru),
//                         copied from the delivered one on first use
//     scratch files       $XDG_RUNTIME_DIR/minaseru, else
//                         $XDG_CACHE_HOME/minaseru    (~/.cache/minaseru)
//     delivered files     <prefix>/share/minaseru     (read only)
//   Windows
//     msr.ini, site.ini   %APPDATA%\Minaseru
//     msr_data.db         %LOCALAPPDATA%\Minaseru, copied on first use
//     scratch files       %LOCALAPPDATA%\Minaseru\tmp
//     delivered files     data\ beside the program (the installer's layout)
//   A read-only db/ beside the program is where the delivered files are.

#include <filesystem>
#include <functional>
#include <string>

struct TDataFolders {
  bool PerUser = false;
  // msr.ini and site.ini.
  std::filesystem::path Settings;
  // The area database the program reads and the maintenance commands rebuild.
  std::filesystem::path AreaData;
  // The jobs' and commands' scratch files.
  std::filesystem::path Scratch;
  // The delivered msr_data.db, siku.txt and site.ini.example.
  std::filesystem::path Delivered;
  // What a relative path in site.ini starts from.
  std::filesystem::path RelativeBase;
};

// The environment variable named, or null.
using TGetEnv = std::function<const char*(const char*)>;

// The folders for a program in programDir: portable when folderGiven (the
// installation folder was set) or when programDir holds a db/ the program
// can write to; else per user (on Linux from env: relative XDG values are
// ignored, as the XDG rules say; HOME is the fallback, then the account's
// home).
TDataFolders DataFoldersFor(const std::filesystem::path& programDir, bool folderGiven, const TGetEnv& env);

// The folders of this process (AppDir(), and whether SetAppDir was called),
// decided once for each installation folder.
TDataFolders DataFolders();

// Makes folder and its parents when missing. Throws std::runtime_error
// naming the folder when it cannot.
void EnsureFolder(const std::filesystem::path& folder);

// Readies the per-user layout at the start of a program: the scratch folder
// made, and when the user has no area database yet, the delivered one copied
// there, under a temporary name first and then renamed, so that a full or
// read-only home leaves no partial copy. Nothing to do in the portable
// layout. Throws std::runtime_error naming the folder on failure.
void PrepareDataFolders(const TDataFolders& folders);
