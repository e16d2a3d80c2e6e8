/*
 * Provides the POSIX side of the process and file helpers: probing process ids, creating a file
 * only if its name is free, flushing to disk, seeking, renaming over a target, reading a bounded
 * regular file, comparing file identity, truncating, and holding an exclusively locked file. The
 * free functions share no state except errno, which LastFileError reads, so it must follow the
 * failing call directly. TLockedFile owns a stream whose close drops its flock lock. Release can
 * run early, and the destructor calls it again harmlessly. FileHeldByAnotherProgram always answers
 * false here.
 */
#include "common/ProcessFiles.h"

#include "common/FileErrorText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::int64_t CurrentProcessId() { return static_cast<std::int64_t>(getpid()); }

bool ProcessRunning(std::int64_t pid) {
  // A pid of 0 or below would make kill address a process group. The cast check rejects ids that
  // pid_t cannot hold, so a truncated value never probes some other process.
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
  // Signal 0 only asks whether the process exists; EPERM means it does,
  // under another user.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

TCreateNew CreateNewFile(const std::filesystem::path& file) {
  // O_EXCL with O_CREAT fails with EEXIST whenever the name is taken, including by a symbolic
  // link, so only one caller can ever get Created for a name. The mode is reduced by the umask.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? TCreateNew::Exists : TCreateNew::Failed;
  close(fd);
  return TCreateNew::Created;
}

// The order matters: fflush moves the stdio buffer into the kernel, and only then can fsync push
// it to the disk.
bool SyncToDisk(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool SeekFile(std::FILE* file, std::uint64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

bool ReplaceFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  // POSIX rename replaces an existing target in one step, so readers see either the old file or
  // the new one.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::error_code LastFileError() { return std::error_code(errno, std::generic_category()); }

std::FILE* OpenFile(const std::filesystem::path& file, const char* mode) { return std::fopen(file.c_str(), mode); }

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::FILE* OpenFileNoFollow(const std::filesystem::path& file, TOpenMode mode) {
  // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link. The
  // stream mode must match the access flags: "wb" for write-only, where fdopen does not truncate
  // again because O_TRUNC already did, and "r+b" for read-write.
  int flags = O_CLOEXEC | O_NOFOLLOW;
  const char* streamMode = "wb";
  switch (mode) {
    case TOpenMode::CreateOrEmpty:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case TOpenMode::CreateNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case TOpenMode::Existing:
      flags |= O_RDWR;
      streamMode = "r+b";
      break;
  }
  const int fd = open(file.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, streamMode);
  // When fdopen fails, the descriptor is still open and is closed here; on success the stream owns
  // it.
  if (stream == nullptr) close(fd);
  return stream;
}

bool IsSymbolicLink(const std::filesystem::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool FileHeldByAnotherProgram(const std::filesystem::path&) { return false; }

TReadFile ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return TReadFile::Missing;
    // With O_NOFOLLOW, ELOOP means the path is a symbolic link, so it is reported as not regular
    // rather than as a failure.
    return errno == ELOOP ? TReadFile::NotRegular : TReadFile::Failed;
  }
  struct stat info {};
  TReadFile result = TReadFile::Read;
  if (fstat(fd, &info) != 0) {
    result = TReadFile::Failed;
  } else if (!S_ISREG(info.st_mode)) {
    result = TReadFile::NotRegular;
  } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    result = TReadFile::TooLarge;
  } else {
    // The file may grow while it is read: never past the limit.
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof(buffer));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result = TReadFile::Failed;
        break;
      }
      if (got == 0) break;
      // With maxBytes 100000, a first read of 65536 and a second of 40000 would reach 105536, so
      // the read stops with TooLarge.
      if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
        result = TReadFile::TooLarge;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  // On any result but Read, the caller never receives partial content.
  if (result != TReadFile::Read) bytes.clear();
  return result;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {};
  struct stat second {};
  // The device and inode pair identifies a file. stat follows links, so a link and its target
  // compare as the same file.
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  // What the stream still holds goes first, so that it cannot land after
  // the cut; a flush that fails (the disk is full) loses it, as wanted.
  std::fflush(file);
  // clearerr resets the error and end-of-file flags left by the flush, so the stream stays usable
  // after the cut.
  std::clearerr(file);
  // The seek puts the stream at the new end, so the next write continues there.
  return ftruncate(fileno(file), static_cast<off_t>(size)) == 0 && SeekFile(file, size);
}

TLockedFile::TLockedFile(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    // ELOOP comes from O_NOFOLLOW, so a symbolic link gets its own fixed text; any other error is
    // described by FileErrorText.
    why_ = errno == ELOOP ? "シンボリックリンクです" : FileErrorText(std::error_code(errno, std::generic_category()));
    return;
  }
  int locked = 0;
  do {
    // LOCK_NB makes flock fail with EWOULDBLOCK instead of waiting for the holder. The loop
    // retries only when a signal interrupted the call.
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // EWOULDBLOCK means another open file holds the lock, so the result is Busy rather than
    // Failed.
    result_ = errno == EWOULDBLOCK ? TResult::Busy : TResult::Failed;
    why_ = std::strerror(errno);
    close(fd);
    return;
  }
  // Once wrapped, the stream owns the descriptor, and the lock lasts until fclose.
  stream_ = fdopen(fd, "r+b");
  if (stream_ == nullptr) {
    why_ = std::strerror(errno);
    close(fd);
    return;
  }
  result_ = TResult::Locked;
}

TLockedFile::~TLockedFile() { Release(); }

void TLockedFile::Release() {
  // Closing the file drops the lock.
  if (stream_ != nullptr) std::fclose(stream_);
  // Resetting the stream makes a second Release, or the destructor after an explicit Release, do
  // nothing.
  stream_ = nullptr;
}
