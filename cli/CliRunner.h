#pragma once

// minaseru-cli: the command-line front end over the same core as the window.
//
//   minaseru-cli [--dir DIR] list [--pref PREF]
//   minaseru-cli [--dir DIR] fetch KIND [--pref PREF] (--all | --area NAME...) [-o FILE]
//                [--format csv|csv-utf8|geojson]
//   minaseru-cli diff OLD NEW [-o FILE]
//   minaseru-cli map RESULT [-o FILE] [--centers CENTERS]
//   minaseru-cli [--dir DIR] check [KIND...]
//
// Exit status of fetch: 0 rows written, 1 nothing found, 2 cancelled,
// 3 site unreachable, 4 refused, usage error or a job that could not run.
// Of diff: 0 the same, 1 different, 4 bad input. Of map: 0 page written,
// 4 bad input.

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

enum : int {
  kExitRows = 0,
  kExitNothingFound = 1,
  kExitCancelled = 2,
  kExitSiteUnreachable = 3,
  kExitRefused = 4,
  // diff, like diff(1).
  kExitSame = 0,
  kExitDifferent = 1,
};

// What the runner takes from its surroundings, so tests can set it.
struct TCliHooks {
  // The local hour (0-23), for the maintenance hours of the area-store search.
  std::function<int()> CurrentHour;
  // Set by Ctrl-C or SIGTERM: the running job stops at its next safe point.
  const std::atomic<bool>* StopRequested = nullptr;
  // Whether err is a terminal: a live progress line instead of one line per item.
  bool ErrIsTerminal = false;
  // Makes out carry bytes as they are (no LF to CR LF on Windows), before
  // diff writes its CSV there; may be empty.
  std::function<void()> BinaryOut;
};

// Runs one command (args without the program name); lists and summaries go
// to out, progress and messages to err, all in UTF-8. Returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliHooks& hooks);
