#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <ctime>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "cli/CliPlatform.h"
#include "common/ProcessFiles.h"

namespace {

std::atomic<bool>* g_stop = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    if (g_stop != nullptr) *g_stop = true;
    return TRUE;  // handled: the command stops at its next safe point
  }
  return FALSE;
}

std::string Utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  return text;
}

}  // namespace

std::vector<std::string> CommandLineUtf8(int, char**) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i) result.push_back(Utf8(args[i]));
  LocalFree(args);
  return result;
}

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

void UseBinaryStdout() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

void InstallStopHandler(std::atomic<bool>* stop) {
  g_stop = stop;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool ErrorStreamIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int LocalHour() { return LocalTimeNow().tm_hour; }
