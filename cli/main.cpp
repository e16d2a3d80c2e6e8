// minaseru-cli: see cli/CliRunner.h.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"

namespace {

std::atomic<bool> g_stopRequested{false};

extern "C" void OnStopSignal(int) { g_stopRequested = true; }

int LocalHour() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour;
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  TCliHooks hooks;
  hooks.CurrentHour = LocalHour;
  hooks.StopRequested = &g_stopRequested;
  hooks.ErrIsTerminal = isatty(STDERR_FILENO) == 1;
  return RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, hooks);
}
