/*
 * Keeps a job's log in a locked file named after the output with ".log" appended. The constructor
 * notes whether that file existed before it was opened, so Abandon deletes only a log the claim
 * itself created and left empty. Begin places the stream once. Line then writes stamped lines. The
 * first failure of either sets failed_, and from then on every Line returns false.
 */
#include "worker/job/JobLog.h"

#include <ctime>
#include <system_error>

#include "common/ControlEscape.h"
#include "common/PathText.h"

namespace {

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status lets a dangling link count as present; any error counts as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

// existed_ is declared before file_, so it is set before the lock opens or creates the file.
TJobLog::TJobLog(const std::filesystem::path& csv) : csv_(csv), existed_(Exists(PathFor(csv))), file_(PathFor(csv)) {}

void TJobLog::Abandon() {
  const bool made = file_.Result() == TLockedFile::TResult::Locked && !existed_;
  file_.Release();
  std::error_code ec;
  // Removes only a log of zero size read without error; a log that has lines stays.
  if (made && std::filesystem::file_size(PathFor(csv_), ec) == 0 && !ec) std::filesystem::remove(PathFor(csv_), ec);
}

std::filesystem::path TJobLog::PathFor(const std::filesystem::path& csv) {
  std::filesystem::path path = csv;
  path += ".log";
  return path;
}

std::string TJobLog::ClaimRefusal() const {
  switch (file_.Result()) {
    case TLockedFile::TResult::Locked:
      return {};
    case TLockedFile::TResult::Busy:
      return "「" + PathToUtf8(csv_) + "」には別の取得処理が書き込んでいます。\n" +
             "その取得が終わってから実行するか、別のファイル名を指定してください。";
    case TLockedFile::TResult::Failed:
      break;
  }
  return "保存先のフォルダ「" + PathToUtf8(std::filesystem::path(csv_).make_preferred().parent_path()) +
         "」にファイルを作成できません（取得のログ「" + PathToUtf8(PathFor(csv_).filename()) + "」: " + file_.Why() +
         "）。\n別の保存先を指定してください。";
}

void TJobLog::Begin(bool resuming) {
  std::FILE* file = file_.Stream();
  if (file == nullptr) return;
  // Resuming appends at the end; a fresh start cuts the file to length zero.
  const bool ready = resuming ? std::fseek(file, 0, SEEK_END) == 0 : TruncateFile(file, 0);
  if (!ready) failed_ = true;
}

bool TJobLog::Line(const std::string& textUtf8) {
  std::FILE* file = file_.Stream();
  if (file == nullptr || failed_) return false;
  const std::tm now = LocalTimeNow();
  char stamp[32];
  // The 32-byte buffer fits the 20-character stamp and its terminator.
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S ", &now);
  const std::string text = EscapeControlsUtf8(textUtf8);
  // Every line is flushed, so none waits in the stream's buffer.
  const bool written = std::fputs(stamp, file) >= 0 && std::fputs(text.c_str(), file) >= 0 &&
                       std::fputs("\n", file) >= 0 && std::fflush(file) == 0;
  if (!written) failed_ = true;
  return written;
}
