#include "worker/job/JobLog.h"

#include <ctime>

#include "common/ProcessFiles.h"

TJobLog::TJobLog(const std::filesystem::path& csv, bool resuming)
    : file_(OpenFile(PathFor(csv), resuming ? "ab" : "wb")) {}

TJobLog::~TJobLog() {
  if (file_ != nullptr) std::fclose(file_);
}

std::filesystem::path TJobLog::PathFor(const std::filesystem::path& csv) {
  std::filesystem::path path = csv;
  path += ".log";
  return path;
}

void TJobLog::Line(const std::string& textUtf8) {
  if (file_ == nullptr) return;
  const std::tm now = LocalTimeNow();
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S ", &now);
  std::fputs(stamp, file_);
  std::fputs(textUtf8.c_str(), file_);
  std::fputs("\n", file_);
  std::fflush(file_);
}
