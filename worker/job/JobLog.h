#pragma once

// A job's log beside its file, <file>.log in UTF-8: when it started and
// ended, the kind, the areas and the hosts, what each work item gave (rows,
// chains given up, the page that failed and why), the notices and the
// result. A job that goes on after an interruption adds to the log of the
// run it continues.
//
// The log is also the job's claim on its file: it is opened (never through
// a link) and locked for the job's whole life, so that a second job naming
// the same file, in this or any other process, is refused before anything
// of the first one's is touched.

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/ProcessFiles.h"

class TJobLog {
 public:
  // Opens and locks the log of csv, without waiting: see Claim().
  explicit TJobLog(const std::filesystem::path& csv);
  TJobLog(const TJobLog&) = delete;
  TJobLog& operator=(const TJobLog&) = delete;

  // <csv>.log.
  static std::filesystem::path PathFor(const std::filesystem::path& csv);

  // Locked: the job may write csv; Busy: another job writes it; Failed: the
  // log cannot be opened (ClaimRefusal says why).
  TLockedFile::TResult Claim() const { return file_.Result(); }
  // The refusal of a job whose claim failed (UTF-8).
  std::string ClaimRefusal() const;

  // Starts the log anew, or goes on after the lines of the run it continues.
  void Begin(bool resuming);
  // Writes one line, after the local time ("2026-12-14 09:05:03 "), its
  // control characters written out (EscapeControlsUtf8): text from a page
  // can neither break the line nor act on a terminal that shows the log.
  // False when the log cannot be written, which stays so for the job.
  bool Line(const std::string& textUtf8);
  // True once a line could not be written.
  bool Failed() const { return failed_; }
  // Ends the claim: the log is closed, and another job may take the file.
  void Release() { file_.Release(); }
  // Ends the claim of a job that will not run: as Release, and a log that
  // the claim itself made (still empty) goes again.
  void Abandon();

 private:
  std::filesystem::path csv_;
  bool existed_;  // before the claim
  TLockedFile file_;
  bool failed_ = false;
};
