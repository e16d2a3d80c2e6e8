#pragma once

// The installation folder: the folder that holds db/ (the area database,
// the settings and the scratch file). By default the executable's folder;
// the command line's --dir and the tests set another.

#include <filesystem>

// The installation folder.
std::filesystem::path AppDir();

// Makes dir the installation folder for the rest of the process. Call it
// before any job or command starts.
void SetAppDir(const std::filesystem::path& dir);

// Whether SetAppDir was called.
bool AppDirGiven();

// The folder of the running executable.
std::filesystem::path ExecutableDir();
