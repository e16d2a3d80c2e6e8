#pragma once

// Runs a program of the build as a process of its own, for tests that need
// two at once or one killed midway. Its standard output and error go to a
// log file.

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

class TChildProcess {
 public:
  // Starts program with args (UTF-8); Started() tells whether it did. It
  // inherits this process's environment, each "NAME=value" of environment
  // set in place of what it holds.
  TChildProcess(const std::filesystem::path& program, std::vector<std::string> args, const std::filesystem::path& log,
                const std::vector<std::string>& environment = {});
  // A process still running is killed.
  ~TChildProcess() {
    if (Started() && !waited_) {
      Kill();
      Wait();
    }
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const { return id_ > 0; }
  // The system's id of the process.
  long long Id() const { return id_; }
  // Waits for the end; the exit status, or -1 when it did not exit by itself.
  int Wait();
  // Ends it at once, as a crash or a power cut would.
  void Kill();

 private:
  long long id_ = 0;
  bool waited_ = false;
  bool killed_ = false;
#if defined(_WIN32)
  HANDLE process_ = nullptr;
#endif
};

#if defined(_WIN32)

// The text before the first '=' of an environment entry, upper-cased as
// Windows compares names.
inline std::wstring EnvironmentName(const std::wstring& entry) {
  std::wstring name = entry.substr(0, entry.find(L'=', 1));
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

inline TChildProcess::TChildProcess(const std::filesystem::path& program, std::vector<std::string> args,
                                    const std::filesystem::path& log, const std::vector<std::string>& environment) {
  // This process's environment with environment's entries in place, sorted
  // by name as CreateProcess expects.
  std::vector<std::wstring> entries;
  for (const std::string& entry : environment) {
    entries.push_back(std::filesystem::path(std::u8string(entry.begin(), entry.end())).wstring());
  }
  if (wchar_t* inherited = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring name = EnvironmentName(entry);
      if (std::none_of(entries.begin(), entries.end(),
                       [&](const std::wstring& set) { return EnvironmentName(set) == name; })) {
        entries.push_back(entry);
      }
    }
    FreeEnvironmentStringsW(inherited);
  }
  std::sort(entries.begin(), entries.end(),
            [](const std::wstring& a, const std::wstring& b) { return EnvironmentName(a) < EnvironmentName(b); });
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  block += L'\0';
  // The command line as the C runtime splits it again: each argument in quotes.
  std::wstring command = L"\"" + program.wstring() + L"\"";
  for (const std::string& arg : args) {
    command += L" \"" + std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring() + L"\"";
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr,
                     &startup, &process)) {
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    id_ = process.dwProcessId;
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
}

inline int TChildProcess::Wait() {
  if (!Started() || waited_) return -1;
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  waited_ = true;
  return killed_ ? -1 : static_cast<int>(code);
}

inline void TChildProcess::Kill() {
  if (!Started() || waited_) return;
  killed_ = TerminateProcess(process_, 1) != 0;
}

#else

inline TChildProcess::TChildProcess(const std::filesystem::path& program, std::vector<std::string> args,
                                    const std::filesystem::path& log, const std::vector<std::string>& environment) {
  std::vector<std::string> entries = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const std::string& set) { return set.substr(0, set.find('=')) == name; })) {
      entries.push_back(*entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) id_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

inline int TChildProcess::Wait() {
  if (!Started() || waited_) return -1;
  int status = 0;
  const bool exited = waitpid(static_cast<pid_t>(id_), &status, 0) == id_ && WIFEXITED(status);
  waited_ = true;
  return exited ? WEXITSTATUS(status) : -1;
}

inline void TChildProcess::Kill() {
  if (Started() && !waited_) kill(static_cast<pid_t>(id_), SIGKILL);
}

#endif
