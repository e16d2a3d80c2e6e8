#pragma once

// What the scratch files need from the system, one backend per platform:
// ProcessFilesPosix.cpp (Linux) and ProcessFilesWin.cpp (Windows).

#include <cstdint>
#include <filesystem>

// The id of this process.
std::int64_t CurrentProcessId();

// False only when no process with this id exists any more; a process that
// runs under another user counts as running.
bool ProcessRunning(std::int64_t pid);

// The outcome of CreateNewFile.
enum class TCreateNew {
  Created,  // the file did not exist and has been made, empty
  Exists,   // a file or folder of that name is there already
  Failed,   // the folder is missing or not writable
};

// Creates file only if nothing of that name exists, in one step, so that
// two processes can never both get the same name.
TCreateNew CreateNewFile(const std::filesystem::path& file);
