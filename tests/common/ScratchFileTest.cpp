/*
 * Checks that each TScratchFile makes its file only on the first Path call, in the given folder,
 * named "tmp-" plus the current process id plus "-" and ending in ".dat", and keeps that name
 * until Remove. It also checks that the files are gone when the objects go out of scope.
 * RemoveStaleScratchFiles is checked against a folder of lookalike names. EndedProcessId supplies
 * the id of a process known to have finished, so its leftovers count as stale.
 */
#include "common/ScratchFile.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <set>
#include <string>

#include "common/ProcessFiles.h"
#include "tests/support/TempDir.h"

namespace {

// The names of the entries of folder.
std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The id of a process that has ended.
#if defined(_WIN32)
long long EndedProcessId() {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  wchar_t command[] = L"cmd.exe /c exit";
  // Gives 0 if the child cannot be started.
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    return 0;
  }
  // Waits for the child to exit before its id is returned.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}
#else
long long EndedProcessId() {
  const pid_t child = fork();
  // The child exits at once.
  if (child == 0) _exit(0);
  // Reaps the child so it is not left running or as a zombie.
  waitpid(child, nullptr, 0);
  return child;
}
#endif

TEST(ScratchFile, EachOneIsANewFileOfItsOwnRemovedAtTheEnd) {
  TTempDir dir;
  const std::filesystem::path folder = dir.Path() / "db";
  const std::string own = "tmp-" + std::to_string(CurrentProcessId()) + "-";
  std::filesystem::path first;
  {
    TScratchFile a(folder);
    TScratchFile b(folder);
    // Constructing does not create a file; only Path does.
    EXPECT_TRUE(Names(folder).empty());  // nothing before the first download
    first = a.Path();
    EXPECT_EQ(a.Path(), first);
    EXPECT_NE(b.Path(), first);
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(first.filename().string().rfind(own, 0), 0u) << first;
    EXPECT_EQ(first.extension(), ".dat");
    // One file each, because both a and b have called Path.
    EXPECT_EQ(Names(folder).size(), 2u);
    EXPECT_EQ(ReadFileBytes(first), "");

    std::ofstream(first) << "page";
    a.Remove();
    EXPECT_FALSE(std::filesystem::exists(first));
    // Remove clears the name, so the next Path makes a fresh file.
    EXPECT_NE(a.Path(), first);  // a new one after a removal
  }
  // Leaving the scope removes every file the two objects still hold, including a's second one.
  EXPECT_TRUE(Names(folder).empty());
}

TEST(ScratchFile, AFolderThatIsNotThereGivesTheNameTriedAndNoFile) {
  TTempDir dir;
  TScratchFile scratch(dir.Path() / "missing");
  const std::filesystem::path path = scratch.Path();
  EXPECT_EQ(path.parent_path(), dir.Path() / "missing");
  // Path keeps returning the same name after creation failed, so an error message can name it.
  EXPECT_EQ(scratch.Path(), path);  // the same name for the message
  // Path does not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST(ScratchFile, LeftoversOfEndedProcessesAreRemovedAndNothingElse) {
  TTempDir dir;
  const std::filesystem::path folder = dir.Path() / "db";
  const std::string ended = std::to_string(EndedProcessId());
  const std::string own = std::to_string(CurrentProcessId());
  struct Case {
    std::string name;
    bool removed;
  };
  // Only names of the exact form tmp-<id>-<digits>.dat count, and only when <id> belongs to an
  // ended process. Ids of running processes (this one, and process 1 on POSIX) are kept, as are
  // other suffixes, non-digit counters and missing parts.
  const Case cases[] = {
    {"tmp-" + ended + "-1.dat", true},
    {"tmp-" + ended + "-12.dat", true},
#if !defined(_WIN32)
    {"tmp-1-1.dat", false},  // process 1 runs
#endif
    {"tmp-" + own + "-3.dat", false},
    {"tmp.dat", false},
    {"tmp-" + ended + "-1.dat.bak", false},
    {"tmp-" + ended + "-x.dat", false},
    {"tmp-" + ended + ".dat", false},
    {"tmp--1.dat", false},
    {"msr_data.db", false},
  };
  for (const Case& c : cases) std::ofstream(folder / c.name) << "x";
  std::filesystem::create_directory(folder / ("tmp-" + ended + "-2.dat"));  // a folder is never removed

  RemoveStaleScratchFiles(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::filesystem::exists(folder / c.name), !c.removed);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder / ("tmp-" + ended + "-2.dat")));
  RemoveStaleScratchFiles(dir.Path() / "missing");  // no folder, nothing to do
}

}  // namespace
