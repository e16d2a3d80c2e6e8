#pragma once

// A job's log beside its CSV file, <file>.log in UTF-8: when it started and
// ended, the kind, the areas and the hosts, what each work item gave (rows,
// chains given up, the page that failed and why), the notices and the
// result. A job that goes on after an interruption adds to the log of the
// run it continues. A log that cannot be written is left out; the job goes
// on.

#include <cstdio>
#include <filesystem>
#include <string>

class TJobLog {
 public:
  // Starts the log of csv anew, or adds to it when resuming.
  TJobLog(const std::filesystem::path& csv, bool resuming);
  ~TJobLog();
  TJobLog(const TJobLog&) = delete;
  TJobLog& operator=(const TJobLog&) = delete;

  // <csv>.log.
  static std::filesystem::path PathFor(const std::filesystem::path& csv);

  // Writes one line, after the local time ("2026-12-14 09:05:03 ").
  void Line(const std::string& textUtf8);

 private:
  std::FILE* file_ = nullptr;
};
