#pragma once

// A file that cannot be deleted, or a folder where nothing can be made, as
// the tests need them on either system.

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// Makes file impossible to delete (on: true) or deletable again, as a file
// held open by another program is. On Windows it is held open here without
// sharing; on Linux a user is stopped through its folder's permissions, and
// root (whom permissions do not stop) through the immutable flag. False when
// none of these can be done here.
#if defined(_WIN32)
inline bool MakeUndeletable(const std::filesystem::path& file, bool on = true) {
  static HANDLE held = INVALID_HANDLE_VALUE;
  if (!on) {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    return true;
  }
  held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return held != INVALID_HANDLE_VALUE;
}
#else
inline bool MakeUndeletable(const std::filesystem::path& file, bool on = true) {
  if (geteuid() != 0) {
    std::error_code ec;
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_write,
                                 on ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add, ec);
    return !ec;
  }
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}
#endif
