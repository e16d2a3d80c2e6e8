#pragma once

// What the scratch files and a job's files need from the system, one
// backend per platform: ProcessFilesPosix.cpp (Linux) and
// ProcessFilesWin.cpp (Windows).

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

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

// Why the last of these functions that failed on this thread failed:
// errno on Linux, the system's last error on Windows.
std::error_code LastFileError();

// Opens file with a C stream mode ("wb", "ab", "rb"); the path reaches the
// system in its own form, so any name works. Null when it cannot be opened.
std::FILE* OpenFile(const std::filesystem::path& file, const char* mode);

// The local date and time now.
std::tm LocalTimeNow();

// How OpenFileNoFollow opens a file.
enum class TOpenMode {
  CreateOrEmpty,  // made, or emptied when it is there ("wb")
  CreateNew,      // made; fails when anything of that name is there
  Existing,       // as it is, for reading and writing from its start ("r+b")
};

// Opens file for writing without following a symbolic link at its name: a
// link there (dangling or not) fails, so that a planted link can never
// redirect a write. Null when it cannot be opened.
std::FILE* OpenFileNoFollow(const std::filesystem::path& file, TOpenMode mode);

// True when path names a symbolic link (or, on Windows, another reparse
// point), dangling or not.
bool IsSymbolicLink(const std::filesystem::path& path);

// Whether another program holds file open so that it cannot be removed or
// written (Windows sharing); false on Linux, where an open file can go.
bool FileHeldByAnotherProgram(const std::filesystem::path& file);

// What ReadRegularFile found at a name.
enum class TReadFile {
  Read,        // the file's bytes, whole
  Missing,     // nothing of that name
  NotRegular,  // a folder, a pipe, a device or a symbolic link
  TooLarge,    // more than the limit
  Failed,      // there, but it cannot be read (no right, an I/O error)
};

// Reads the regular file at file whole into bytes, at most maxBytes of it.
// The name is opened without following a link and without waiting: a pipe
// planted there is told, never read, so that no caller can hang on it.
TReadFile ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::string& bytes);

// Whether a and b are two names of one file (a hard link, or a link that
// leads to it): the same device and file number, on Windows the same
// volume and file index. False when either cannot be looked at.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Cuts the open file to size bytes and puts the stream at its new end;
// false when the system refused.
bool TruncateFile(std::FILE* file, std::uint64_t size);

// A file held open and locked against every other process's lock of the
// same file, for as long as the object lives; the system drops the lock
// when the process ends in any way. Linux: flock() on a descriptor opened
// without following links; Windows: a handle that shares only reading.
class TLockedFile {
 public:
  enum class TResult {
    Locked,  // held by this object
    Busy,    // another process (or object) holds it
    Failed,  // cannot be opened: a link, a folder, no right (Why())
  };
  // Opens (making it when missing) and locks file, without waiting.
  explicit TLockedFile(const std::filesystem::path& file);
  ~TLockedFile();
  TLockedFile(const TLockedFile&) = delete;
  TLockedFile& operator=(const TLockedFile&) = delete;

  TResult Result() const { return result_; }
  // Why it failed (UTF-8).
  const std::string& Why() const { return why_; }
  // The file as a stream for reading and writing, positioned at its start;
  // null unless Locked.
  std::FILE* Stream() const { return stream_; }
  // Closes the file now, which lets go of the lock.
  void Release();

 private:
  TResult result_ = TResult::Failed;
  std::string why_;
  std::FILE* stream_ = nullptr;
};
