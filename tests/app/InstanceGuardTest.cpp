#include "app/InstanceGuard.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

const std::string kName = "Minaseru_Search";

// Points XDG_RUNTIME_DIR at a fresh folder so that the tests never meet a
// running copy of the program, and puts the old value back afterwards.
class InstanceGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntimeDir_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (oldRuntimeDir_) {
      setenv("XDG_RUNTIME_DIR", oldRuntimeDir_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  TTempDir dir_;
  std::optional<std::string> oldRuntimeDir_;
};

// Kills and reaps a forked child when a failed assertion leaves the test
// early.
class TChild {
 public:
  explicit TChild(pid_t pid) : pid_(pid) {}
  ~TChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // Kills the child with SIGKILL and returns its wait status.
  int Kill() {
    int status = 0;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// The descriptor flags of the open file at path, -1 when none is open.
int DescriptorFlagsOf(const std::filesystem::path& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == path) {
      return fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
    }
  }
  return -1;
}

TEST_F(InstanceGuardTest, SecondGuardInProcessRefusedUntilFirstIsGone) {
  std::optional<TInstanceGuard> first(std::in_place, kName);
  ASSERT_TRUE(first->Acquired());
  EXPECT_FALSE(TInstanceGuard(kName).Acquired());
  // Another name is another lock.
  EXPECT_TRUE(TInstanceGuard("Minaseru_Other").Acquired());

  first.reset();
  EXPECT_TRUE(TInstanceGuard(kName).Acquired());
}

TEST_F(InstanceGuardTest, LockFileLivesInRuntimeDirAndIsNotInherited) {
  const std::filesystem::path lockFile = dir_.Path() / (kName + ".lock");
  {
    TInstanceGuard guard(kName);
    ASSERT_TRUE(guard.Acquired());
    // A program started through exec must not keep the lock after we die.
    const int flags = DescriptorFlagsOf(lockFile);
    ASSERT_NE(flags, -1) << "no descriptor open on " << lockFile;
    EXPECT_TRUE(flags & FD_CLOEXEC);
  }
  // Left in place: removing it could hand two processes two different files.
  EXPECT_TRUE(std::filesystem::exists(lockFile));
}

TEST_F(InstanceGuardTest, FallsBackToTmpPerUser) {
  const std::string name = "Minaseru_Test_" + std::to_string(getpid());
  const std::filesystem::path lockFile = "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "XDG_RUNTIME_DIR unset" : "XDG_RUNTIME_DIR empty");
    if (value == nullptr) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", value, 1);
    }
    std::filesystem::remove(lockFile);
    TInstanceGuard guard(name);
    EXPECT_TRUE(guard.Acquired());
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    EXPECT_FALSE(TInstanceGuard(name).Acquired());
  }
  std::filesystem::remove(lockFile);
}

TEST_F(InstanceGuardTest, OtherProcessHoldsLockUntilKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    // Never outlive the test, whatever happens to it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(ready[0]);
    TInstanceGuard guard(kName);
    const char answer = guard.Acquired() ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    for (;;) pause();
  }
  TChild child(pid);
  close(ready[1]);
  pollfd waitFor{ready[0], POLLIN, 0};
  ASSERT_EQ(poll(&waitFor, 1, 10000), 1) << "the child did not answer";
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'y');

  EXPECT_FALSE(TInstanceGuard(kName).Acquired());

  // SIGKILL runs no destructor: only the kernel can let go of the lock.
  const int status = child.Kill();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(TInstanceGuard(kName).Acquired());
}

}  // namespace
