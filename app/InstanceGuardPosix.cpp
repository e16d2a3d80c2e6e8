// The single-instance guard on Linux: flock() on a file of the user's.

#include "app/InstanceGuard.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string LockPath(const std::string& name) {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir != nullptr && *runtimeDir != '\0') return std::string(runtimeDir) + "/" + name + ".lock";
  // /tmp is shared by every user: the uid keeps the lock per user, as the
  // runtime folder would.
  return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

}  // namespace

TInstanceGuard::TInstanceGuard(const std::string& name) {
  // O_NOFOLLOW: in /tmp another user could plant a symbolic link there.
  const int fd = open(LockPath(name).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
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
