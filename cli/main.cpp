// minaseru-cli: see cli/CliRunner.h.

#include <atomic>
#include <iostream>

#include "cli/CliPlatform.h"
#include "cli/CliRunner.h"

namespace {

// The stop handler sets this flag, and commands read it through hooks.StopRequested.
std::atomic<bool> g_stopRequested{false};

}  // namespace

int main(int argc, char** argv) {
  InstallStopHandler(&g_stopRequested);
  UseUtf8Console();

  TCliHooks hooks;
  hooks.CurrentHour = LocalHour;
  hooks.StopRequested = &g_stopRequested;
  hooks.ErrIsTerminal = ErrorStreamIsTerminal();
  // cout is flushed first so that text already buffered is written before stdout switches to
  // binary mode.
  hooks.BinaryOut = [] {
    std::cout.flush();
    UseBinaryStdout();
  };
  return RunCli(CommandLineUtf8(argc, argv), std::cout, std::cerr, hooks);
}
