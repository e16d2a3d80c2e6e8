#include <unistd.h>

#include <csignal>
#include <ctime>

#include "cli/CliPlatform.h"
#include "common/ProcessFiles.h"

namespace {

std::atomic<bool>* g_stop = nullptr;

extern "C" void OnStopSignal(int) {
  if (g_stop != nullptr) *g_stop = true;
}

}  // namespace

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void UseUtf8Console() {}

void UseBinaryStdout() {}

void InstallStopHandler(std::atomic<bool>* stop) {
  static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
  g_stop = stop;
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int LocalHour() { return LocalTimeNow().tm_hour; }
