// The program itself, started as real processes: a second copy ends at once
// with exit code 1, and a copy that was killed does not block the next one.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/InstanceGuard.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An installation folder holding a copy of the program and its database.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(MINASERU_INSTALL_DIR) / "minaseru", dir_.Path() / "minaseru");
    fs::copy_file(fs::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db", dir_.Path() / "db" / "msr_data.db");
    fs::create_directories(dir_.Path() / "run");
    // The lock lives in the runtime folder; this one is the test's own.
    setenv("XDG_RUNTIME_DIR", (dir_.Path() / "run").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  pid_t Start() {
    const std::string program = (dir_.Path() / "minaseru").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    started_.push_back(pid);
    return pid;
  }

  // The exit code of pid, or nothing when it still runs after `wait`.
  std::optional<int> ExitCode(pid_t pid, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(started_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

  // Waits until some process holds the program's lock.
  static bool LockHeld(std::chrono::seconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!TInstanceGuard("Minaseru_Search").Acquired()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TTempDir dir_;
  std::vector<pid_t> started_;
};

TEST_F(SingleInstanceTest, ASecondCopyEndsWithCodeOneAndAKilledCopyBlocksNothing) {
  const pid_t first = Start();
  ASSERT_TRUE(LockHeld(std::chrono::seconds(10)));
  EXPECT_EQ(ExitCode(Start(), std::chrono::seconds(10)), 1);

  kill(first, SIGKILL);
  ASSERT_EQ(ExitCode(first, std::chrono::seconds(10)), -1);
  const pid_t third = Start();
  EXPECT_EQ(ExitCode(third, std::chrono::milliseconds(1500)), std::nullopt);  // it runs
  EXPECT_TRUE(LockHeld(std::chrono::seconds(10)));
}

}  // namespace
