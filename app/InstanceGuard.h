#pragma once

// Lets only one copy of the program run per user session. The lock lives as
// long as the guard does, and the operating system drops it when the
// process ends in any way, so a crash never blocks the next start.
//
// Linux: flock() on <name>.lock in the user's runtime folder
// (UserRuntimeFolder). The file stays behind on purpose: removing it
// while another process opens it would let two copies each lock a different
// file. A child made by fork() without exec shares the lock until the guard
// is destroyed. Windows: the session-local named mutex <name>; destroy the
// guard on the thread that made it, which owns the mutex.

#include <filesystem>
#include <string>

#if !defined(_WIN32)
// The folder of this user's single-instance lock and front socket:
// $XDG_RUNTIME_DIR, or without it minaseru-<uid> in $TMPDIR (else /tmp),
// made with mode 0700. A folder of that name that is not a real folder
// (a link, a file), not the user's own, or open to others is refused:
// empty, with why (UTF-8).
std::filesystem::path UserRuntimeFolder(std::string& why);
#endif

// Holds the single-instance lock named name while it lives, if it could
// take it.
class TInstanceGuard {
 public:
  // Tries once to take the lock, without waiting.
  explicit TInstanceGuard(const std::string& name);
  // Gives the lock back if it was taken.
  ~TInstanceGuard();
  TInstanceGuard(const TInstanceGuard&) = delete;
  TInstanceGuard& operator=(const TInstanceGuard&) = delete;

  // Whether this guard holds the lock: false when another process (or
  // another guard of this one) holds it, or the lock could not be made.
  bool Acquired() const;
  // Why the lock could not be made (UTF-8); empty when it is held, here or
  // by another copy.
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
#if defined(_WIN32)
  void* mutex_ = nullptr;
#else
  int fd_ = -1;
#endif
};
