/*
 * Derives the names of the kept previous result and the change report from a result's path,
 * recognizes an existing report by its header line, and writes a new report from two result files.
 * WriteChangeReport opens both results and checks that they are of one kind. It then has
 * WriteDiffCsv write into a partial file beside the report, and that file takes the report's name
 * only after it is written and closed. ChangeSummary turns the counts into a UTF-8 line.
 */
#include "worker/results/ChangeReport.h"

#include <algorithm>
#include <system_error>

#include "common/CodePage.h"
#include "common/PartialFile.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/CsvFile.h"

namespace fs = std::filesystem;

namespace {

fs::path WithSuffix(const fs::path& result, const std::string& suffix, const fs::path& extension) {
  // The suffix goes between stem and extension: replace_filename sets "centers" + ".prev", then +=
  // ".csv" gives centers.prev.csv.
  fs::path named = result;
  named.replace_filename(PathFromUtf8(PathToUtf8(result.stem()) + suffix));
  named += extension;
  return named;
}

}  // namespace

fs::path PreviousResultPath(const fs::path& result) { return WithSuffix(result, ".prev", result.extension()); }

fs::path ChangeReportPath(const fs::path& result) {
  fs::path report = result;
  report += ".changes.csv";
  return report;
}

fs::path LegacyChangeReportPath(const fs::path& result) { return WithSuffix(result, ".changes", ".csv"); }

bool IsChangeReportOf(const fs::path& path, ListingKind kind) {
  const std::string header = CsvLine(DiffHeader(kind)) + "\r\n";
  const std::string utf8Header = "\xEF\xBB\xBF" + Cp932ToUtf8(header);
  // Only a regular file is opened: a pipe of that name would never answer.
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  // Reads as many bytes as the longer header; a shorter file leaves a shorter string, which fails
  // the comparison with any header longer than it.
  std::string start(std::max(header.size(), utf8Header.size()), '\0');
  start.resize(std::fread(start.data(), 1, start.size(), file));
  std::fclose(file);
  return start.compare(0, header.size(), header) == 0 || start.compare(0, utf8Header.size(), utf8Header) == 0;
}

bool WriteDiffCsv(TResultFile& older, TResultFile& newer, std::FILE* file, TDiffCounts& counts, std::string& why) {
  // GeoJSON's text is UTF-8.
  const bool utf8 = newer.Format() != TOutputFormat::Csv;
  bool writing = true;
  // Once a write comes up short, writing stays false and the short-circuit skips every later
  // fwrite.
  const auto put = [&](std::string_view bytes) {
    writing = writing && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  };
  const auto write = [&](const std::vector<std::string>& fields) {
    const std::string line = CsvLine(fields);
    put(utf8 ? Cp932ToUtf8(line) : line);
    put("\r\n");
  };
  if (utf8) put("\xEF\xBB\xBF");
  write(DiffHeader(newer.Kind()));
  // DiffResults calls write for each difference line; when it fails, its own reason is left in
  // why.
  if (!DiffResults(older, newer, write, counts, why)) return false;
  // The flush makes buffered write errors show up before success is reported.
  if (!writing || std::fflush(file) != 0) {
    why = "差分を書き込めませんでした。";
    return false;
  }
  return true;
}

bool WriteChangeReport(const fs::path& previous, const fs::path& result, const fs::path& report, TDiffCounts& counts,
                       std::string& why) {
  TResultFile older;
  TResultFile newer;
  if (!older.Open(previous, why) || !newer.Open(result, why)) return false;
  if (older.Kind() != newer.Kind()) {
    why = std::string("前回のファイルは別の種類の一覧です（") + Listing(older.Kind()).CaptionUtf8 + "）。";
    return false;
  }
  fs::path partial;
  // A bare file name has an empty parent, so the partial file is made in the current directory.
  std::FILE* file = CreatePartialFile(report.parent_path().empty() ? fs::path(".") : report.parent_path(),
                                      PathToUtf8(report.filename()), partial);
  if (file == nullptr) {
    why = "「" + PathToUtf8(report) + "」を作成できません。";
    return false;
  }
  const bool written = WriteDiffCsv(older, newer, file, counts, why);
  // The file is closed even after a failed write, and a failed close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (written && closed && ReplaceFileAtomically(partial, report)) return true;
  // When written is false, why already holds WriteDiffCsv's reason and is kept.
  if (written) why = "「" + PathToUtf8(report) + "」に書き込めませんでした。";
  std::error_code ec;
  fs::remove(partial, ec);
  return false;
}

std::string ChangeSummary(const TDiffCounts& counts) {
  if (!counts.Any()) return "前回から変更はありません";
  return "前回から 追加 " + std::to_string(counts.Added) + "件・削除 " + std::to_string(counts.Removed) + "件・変更 " +
         std::to_string(counts.Changed) + "件";
}
