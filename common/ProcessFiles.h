#pragma once

// What the scratch files and a job's checkpoint need from the system, one
// backend per platform: ProcessFilesPosix.cpp (Linux) and
// ProcessFilesWin.cpp (Windows).

#include <cstdint>
#include <cstdio>
#include <ctime>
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

// Writes what was written to file through to the disk, so that it survives
// a power cut; false when the system reports a failure.
bool SyncToDisk(std::FILE* file);

// Moves the stream's position to offset bytes from the start of file
// (beyond 2 GiB too); false when that failed.
bool SeekFile(std::FILE* file, std::uint64_t offset);

// Puts from in the place of to in one step: a reader finds the old file or
// the new one, never a mix.
bool ReplaceFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens file with a C stream mode ("wb", "ab", "rb"); the path reaches the
// system in its own form, so any name works. Null when it cannot be opened.
std::FILE* OpenFile(const std::filesystem::path& file, const char* mode);

// The local date and time now.
std::tm LocalTimeNow();
