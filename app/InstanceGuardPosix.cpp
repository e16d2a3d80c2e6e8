// The single-instance guard on Linux: flock() on a file of the user's.

#include "app/InstanceGuard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::filesystem::path UserRuntimeFolder(std::string& why) {
  why.clear();
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir != nullptr && *runtimeDir != '\0') return runtimeDir;
  // The shared temporary folder: a folder of the user's own in it, which
  // another user can neither plant nor enter.
  const char* temp = std::getenv("TMPDIR");
  const std::filesystem::path folder =
      std::filesystem::path(temp != nullptr && *temp == '/' ? temp : "/tmp") / ("minaseru-" + std::to_string(getuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "「" + folder.string() + "」を作れません: " + std::strerror(errno);
    return {};
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    why = "「" + folder.string() + "」はこのユーザーだけが使えるフォルダーではないため、使えません。";
    return {};
  }
  return folder;
}

TInstanceGuard::TInstanceGuard(const std::string& name) {
  const std::filesystem::path folder = UserRuntimeFolder(error_);
  if (folder.empty()) return;
  const std::filesystem::path lock = folder / (name + ".lock");
  const int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = "「" + lock.string() + "」を作れません: " + std::strerror(errno);
    return;
  }
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Held: another copy runs. Anything else is no copy at all.
    if (errno != EWOULDBLOCK) error_ = "「" + lock.string() + "」をロックできません: " + std::strerror(errno);
    close(fd);
    return;
  }
  fd_ = fd;
}

TInstanceGuard::~TInstanceGuard() {
  if (fd_ < 0) return;
  // Unlocking first also frees the lock for a forked child that still holds
  // a copy of the descriptor.
  flock(fd_, LOCK_UN);
  close(fd_);
}

bool TInstanceGuard::Acquired() const { return fd_ >= 0; }
