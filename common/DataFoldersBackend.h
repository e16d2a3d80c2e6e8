#pragma once

// What the data folders need from the platform. One backend per platform:
// DataFoldersPosix.cpp (Linux), DataFoldersWin.cpp (Windows). Only
// DataFolders.cpp uses this header.

#include <filesystem>

// Whether an installed program keeps its files in the user's folders when
// its own folder has no db/. Windows: never, the program's folder is
// always the installation folder.
bool UserFoldersPossible();

// The account's home folder, for when HOME is not set.
std::filesystem::path AccountHomeFolder();
