#pragma once

// What the data folders need from the platform. One backend per platform:
// DataFoldersPosix.cpp (Linux), DataFoldersWin.cpp (Windows). Only
// DataFolders.cpp uses this header.

#include <filesystem>

#include "common/DataFolders.h"

// The per-user layout of a program in programDir (PerUser set, every folder
// filled in): Linux from the XDG variables in env, Windows from the
// system's known folders. PerUser false when the system has no such folders.
TDataFolders UserDataFolders(const std::filesystem::path& programDir, const TGetEnv& env);
