/*
 * Provides the Windows side of the same helpers, using Win32 calls and the Microsoft C runtime,
 * with paths passed as wide strings. LastFileError reads GetLastError, so it describes the last
 * Win32 call, while failures inside CRT calls set errno instead; OpenFileNoFollow sets both for
 * its own refusal. TLockedFile gets its exclusivity from the share mode rather than from a lock
 * call. It opens a handle that denies other writers, hands it to a CRT descriptor and then to a
 * FILE stream, so that fclose closes the handle and ends the exclusion. Symbolic links are told
 * apart by the reparse-point attribute.
 */
#include "common/ProcessFiles.h"

#include "common/FileErrorText.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// _wopen, _open_osfhandle, _chsize_s
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

std::int64_t CurrentProcessId() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

bool ProcessRunning(std::int64_t pid) {
  // A process id is a 32-bit DWORD, so larger values cannot name a process and are rejected rather
  // than truncated.
  if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    // A process of another user (or a protected one) cannot be opened but runs.
    return GetLastError() == ERROR_ACCESS_DENIED;
  }
  DWORD code = 0;
  // A handle can still be opened for a process that has ended while some other handle to it
  // remains open, so the exit code must still read STILL_ACTIVE for the process to count as
  // running.
  const bool running = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

TCreateNew CreateNewFile(const std::filesystem::path& file) {
  // CREATE_NEW fails when the name exists. The share flags let other openers in while this
  // short-lived handle is open.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Both error codes for an existing name count as Exists; every other error is Failed.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? TCreateNew::Exists : TCreateNew::Failed;
  }
  CloseHandle(handle);
  return TCreateNew::Created;
}

bool SyncToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  // _get_osfhandle maps the CRT descriptor to its Win32 handle, so FlushFileBuffers can push the
  // data that fflush has just handed to the system.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool ReplaceFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  // MOVEFILE_REPLACE_EXISTING overwrites the target. MOVEFILE_WRITE_THROUGH makes the call return
  // only after the move has been flushed to disk.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::error_code LastFileError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

std::FILE* OpenFile(const std::filesystem::path& file, const char* mode) {
  // Each byte of the mode is widened on its own, which is enough for plain ASCII modes such as
  // "rb".
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file.c_str(), wideMode.c_str());
}

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Unlike localtime_r, localtime_s takes the result first and the time second.
  localtime_s(&local, &now);
  return local;
}

bool IsSymbolicLink(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Any reparse point counts, junctions included. A path whose attributes cannot be read, such as
  // a missing file, gives false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool FileHeldByAnotherProgram(const std::filesystem::path& file) {
  // Asking for the file without sharing fails just when another holds it.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  const DWORD error = GetLastError();
  // Other errors, such as a missing file or denied access, answer false.
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

TReadFile ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::string& bytes) {
  bytes.clear();
  // The reparse point itself, and a folder too (backup semantics), so that
  // either is told rather than followed or refused for another reason.
  HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TReadFile::Missing : TReadFile::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  TReadFile result = TReadFile::Read;
  // GetFileType rejects pipes and character devices before any read could block on them.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    result = TReadFile::NotRegular;
  } else if (GetFileInformationByHandle(handle, &info) == 0) {
    result = TReadFile::Failed;
  } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    result = TReadFile::NotRegular;
  } else if (((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > maxBytes) {
    result = TReadFile::TooLarge;
  } else {
    char buffer[64 * 1024];
    for (;;) {
      DWORD got = 0;
      if (ReadFile(handle, buffer, sizeof(buffer), &got, nullptr) == 0) {
        result = TReadFile::Failed;
        break;
      }
      if (got == 0) break;
      // The file may grow between the size check and the reads, so the total is capped again here,
      // as on POSIX.
      if (bytes.size() + got > maxBytes) {
        result = TReadFile::TooLarge;
        break;
      }
      bytes.append(buffer, got);
    }
  }
  CloseHandle(handle);
  if (result != TReadFile::Read) bytes.clear();
  return result;
}

namespace {

// The volume and index of the file at path; false when it cannot be opened.
bool FileIdentity(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Reading attributes is all GetFileInformationByHandle needs, and backup semantics lets a folder
  // be compared as well.
  HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return got;
}

}  // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  // The volume serial number and the 64-bit file index together identify a file on this system.
  return FileIdentity(a, first) && FileIdentity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

std::FILE* OpenFileNoFollow(const std::filesystem::path& file, TOpenMode mode) {
  if (IsSymbolicLink(file)) {
    errno = EACCES;
    // Both errno and the Win32 last error are set, so a caller that reads either one sees a denied
    // access.
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (mode == TOpenMode::CreateNew) {
    // _O_EXCL fails when the name exists, as on POSIX. _S_IREAD | _S_IWRITE leaves the new file
    // writable rather than read-only.
    const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) _close(fd);
    return stream;
  }
  // CreateOrEmpty takes "wb", which truncates or creates. Existing takes "r+b", which fails when
  // the file is missing.
  return _wfopen(file.c_str(), mode == TOpenMode::Existing ? L"r+b" : L"wb");
}

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  std::fflush(file);
  std::clearerr(file);
  // _chsize_s takes a 64-bit size, so files beyond 2 GiB can be cut.
  return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0 && SeekFile(file, size);
}

TLockedFile::TLockedFile(const std::filesystem::path& file) {
  // The symbolic link is checked first so that it gets its own fixed message, matching the POSIX
  // text.
  if (IsSymbolicLink(file)) {
    why_ = "シンボリックリンクです";
    return;
  }
  // Others may read it, nobody else may write it or open it to write.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    result_ = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? TResult::Busy : TResult::Failed;
    why_ = FileErrorText(std::error_code(static_cast<int>(error), std::system_category()));
    return;
  }
  // On success the descriptor owns the handle.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    // The descriptor was not made, so the handle is still this code's to close.
    CloseHandle(handle);
    why_ = "ファイルを開けません";
    return;
  }
  stream_ = _fdopen(fd, "r+b");
  if (stream_ == nullptr) {
    // _close also closes the underlying handle, so CloseHandle must not follow.
    _close(fd);
    why_ = "ファイルを開けません";
    return;
  }
  result_ = TResult::Locked;
}

TLockedFile::~TLockedFile() { Release(); }

void TLockedFile::Release() {
  // Closing the file drops the lock.
  if (stream_ != nullptr) std::fclose(stream_);
  // Resetting the stream keeps the destructor from closing it a second time after an explicit
  // Release.
  stream_ = nullptr;
}
