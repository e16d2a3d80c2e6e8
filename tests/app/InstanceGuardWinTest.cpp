// The single-instance guard on Windows: the named mutex keeps a second copy
// out while the first lives, in this process or another, and a copy that
// was killed does not block the next one.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <windows.h>

#include "app/InstanceGuard.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

std::string UniqueName() { return "Minaseru_Test_" + std::to_string(GetCurrentProcessId()); }

TEST(InstanceGuard, OneGuardAtATimeInTheProcess) {
  const std::string name = UniqueName() + "_local";
  {
    TInstanceGuard first(name);
    ASSERT_TRUE(first.Acquired());
    TInstanceGuard second(name);
    EXPECT_FALSE(second.Acquired());
  }
  TInstanceGuard again(name);
  EXPECT_TRUE(again.Acquired());
}

TEST(InstanceGuard, AnotherProcessKeepsItUntilItIsKilled) {
  const std::string name = UniqueName() + "_other";
  TTempDir dir;
  const std::filesystem::path ready = dir.Path() / "ready.txt";
  TChildProcess holder(std::filesystem::path(MINASERU_GUARD_HOLDER), {name, ready.string()}, dir.Path() / "log.txt");
  ASSERT_TRUE(holder.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadFileBytes(ready).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ReadFileBytes(ready), "held");
  EXPECT_FALSE(TInstanceGuard(name).Acquired());
  holder.Kill();
  holder.Wait();
  EXPECT_TRUE(TInstanceGuard(name).Acquired());
}

}  // namespace
