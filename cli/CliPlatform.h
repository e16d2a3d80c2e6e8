#pragma once

// What minaseru-cli takes from the system it runs on, one backend per
// platform: CliPlatformPosix.cpp, CliPlatformWin.cpp.

#include <atomic>
#include <string>
#include <vector>

// The arguments without the program name, in UTF-8 (on Windows read from
// the wide command line, so any character of a file or area name arrives).
std::vector<std::string> CommandLineUtf8(int argc, char** argv);

// Makes the console show the UTF-8 that the command writes.
void UseUtf8Console();

// Makes standard output carry bytes as they are written (Windows would
// turn each LF into CR LF), for a CSV that has its own CR LF.
void UseBinaryStdout();

// Ctrl-C (and SIGTERM, or closing the console) sets *stop.
void InstallStopHandler(std::atomic<bool>* stop);

// Whether the error stream is a terminal.
bool ErrorStreamIsTerminal();

// The local hour, 0 to 23.
int LocalHour();
