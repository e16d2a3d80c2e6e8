#include "app/InstanceGuard.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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

// Without XDG_RUNTIME_DIR the lock lives in a folder of the user's own in
// the temporary folder ($TMPDIR here, so that the test owns it).
TEST_F(InstanceGuardTest, FallsBackToAPrivateFolderInTheTemporaryOne) {
  const std::optional<std::string> oldTemp =
      std::getenv("TMPDIR") != nullptr ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
  setenv("TMPDIR", dir_.Path().c_str(), 1);
  const std::filesystem::path folder = dir_.Path() / ("minaseru-" + std::to_string(getuid()));
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "XDG_RUNTIME_DIR unset" : "XDG_RUNTIME_DIR empty");
    if (value == nullptr) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", value, 1);
    }
    std::filesystem::remove_all(folder);
    TInstanceGuard guard(kName);
    EXPECT_TRUE(guard.Acquired()) << guard.Error();
    EXPECT_TRUE(std::filesystem::exists(folder / (kName + ".lock")));
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Held: another copy, and no error.
    TInstanceGuard second(kName);
    EXPECT_FALSE(second.Acquired());
    EXPECT_EQ(second.Error(), "");
  }

  // A folder of that name that another user planted or could use is
  // refused: said, not taken for another copy.
  const std::filesystem::path elsewhere = dir_.Path() / "elsewhere";
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"open to everyone",
       [&] {
         std::filesystem::create_directory(folder);
         chmod(folder.c_str(), 0777);
       }},
      {"readable by the group",
       [&] {
         std::filesystem::create_directory(folder);
         chmod(folder.c_str(), 0750);
       }},
      {"a link to a private folder",
       [&] {
         std::filesystem::create_directory(elsewhere);
         chmod(elsewhere.c_str(), 0700);
         std::filesystem::create_directory_symlink(elsewhere, folder);
       }},
      {"a file", [&] { std::ofstream(folder) << "x"; }},
      {"another user's folder",
       [&] {
         std::filesystem::create_directory(folder);
         chmod(folder.c_str(), 0700);
         ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only root can give a folder away.
    if (std::string(c.name) == "another user's folder" && getuid() != 0) continue;
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(elsewhere);
    c.plant();
    TInstanceGuard guard(kName);
    EXPECT_FALSE(guard.Acquired());
    EXPECT_NE(guard.Error().find(folder.string()), std::string::npos) << guard.Error();
    EXPECT_FALSE(std::filesystem::exists(elsewhere / (kName + ".lock")));
  }
  std::filesystem::remove_all(folder);
  if (oldTemp) {
    setenv("TMPDIR", oldTemp->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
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
