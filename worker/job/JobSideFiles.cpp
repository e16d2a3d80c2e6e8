/*
 * Names the side files of an output and guards them. SideFilesOf builds the list from each side
 * file's own path function. SideFileRefusal checks the output's name against the ".prev" and
 * ".changes.csv" patterns, then compares each side file with the output through SameFile.
 * RemoveStalePartials sweeps the output's folder for "<side>.<pid>-<n>.partial" files whose
 * process has ended. RemoveStaleChangeReport deletes the current change report and the legacy one.
 */
#include "worker/job/JobSideFiles.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobLog.h"
#include "worker/results/ChangeReport.h"
#include "worker/results/MapPage.h"

namespace fs = std::filesystem;

namespace {

// name in ASCII lower case; the front ends match extensions so.
std::string Lower(std::string name) {
  // Only A-Z change, so the bytes of multibyte UTF-8 characters pass through untouched.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Whether name is "<base>.<pid>-<n>.partial", with the pid in pid.
bool PartialOf(std::string_view name, std::string_view base, std::int64_t& pid) {
  constexpr std::string_view kTail = ".partial";
  // For base "centers.csv.log" and name "centers.csv.log.1234-2.partial", the prefix, the dot and
  // the tail match, leaving middle "1234-2". The size test keeps middle at least one character
  // long.
  if (name.size() <= base.size() + 1 + kTail.size() || name.substr(0, base.size()) != base ||
      name[base.size()] != '.' || !EndsWith(name, kTail)) {
    return false;
  }
  const std::string_view middle = name.substr(base.size() + 1, name.size() - base.size() - 1 - kTail.size());
  const std::size_t dash = middle.find('-');
  // The pid and the counter must each be non-empty. At most 18 pid digits keep stoll within int64.
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == middle.size() || dash > 18) return false;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) return false;
  pid = std::stoll(std::string(middle.substr(0, dash)));
  return true;
}

}  // namespace

std::vector<fs::path> SideFilesOf(const fs::path& output) {
  return {PreviousResultPath(output), CheckpointPath(output), TJobLog::PathFor(output), ChangeReportPath(output),
          MapPagePath(output)};
}

std::string SideFileRefusal(const fs::path& output) {
  const std::string name = PathToUtf8(output.filename());
  const std::string lower = Lower(name);
  for (const char* extension : {".csv", ".geojson"}) {
    // centers.prev.csv is centers.csv's previous result.
    const std::string previous = std::string(".prev") + extension;
    // The length test keeps a bare ".prev.csv" from being refused. The message keeps the name's
    // own case: "Centers.PREV.csv" points to "Centers.csv".
    if (EndsWith(lower, previous) && lower.size() > previous.size()) {
      return "「" + name + "」は「" + name.substr(0, name.size() - previous.size()) + extension +
             "」の前回の結果に使う名前です。\n別のファイル名を指定してください。";
    }
    // centers.csv.changes.csv is the report of what changed in centers.csv.
    const std::string report = std::string(extension) + ".changes.csv";
    if (EndsWith(lower, report) && lower.size() > report.size()) {
      // For "centers.csv.changes.csv", 23 - 16 + 4 = 11 characters give "centers.csv".
      return "「" + name + "」は「" + name.substr(0, name.size() - report.size() + std::string(extension).size()) +
             "」の前回からの変更の一覧に使う名前です。\n別のファイル名を指定してください。";
    }
  }
  for (const fs::path& side : SideFilesOf(output)) {
    if (SameFile(side, output)) {
      return "「" + PathToUtf8(side) + "」は「" + PathToUtf8(output) +
             "」と同じファイルです（別名のリンク）。\nこのままでは取得した結果が上書きされるため、取得しません。" +
             "リンクを取り除くか、別のファイル名を指定してください。";
    }
  }
  return {};
}

void RemoveStalePartials(const fs::path& output) {
  std::vector<std::string> bases;
  for (const fs::path& side : SideFilesOf(output)) bases.push_back(PathToUtf8(side.filename()));
  // Partials of the change report under its earlier name are swept too.
  bases.push_back(PathToUtf8(LegacyChangeReportPath(output).filename()));
  // An output given as a bare file name is looked for in the current folder.
  const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  // The sweep stops at the first error from opening the folder or stepping through it.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    std::int64_t pid = 0;
    const bool ours =
        std::any_of(bases.begin(), bases.end(), [&](const std::string& base) { return PartialOf(name, base, pid); });
    // Partials of this process, or of any process still running, are left alone.
    if (!ours || pid == CurrentProcessId() || ProcessRunning(pid)) continue;
    std::error_code fileEc;
    // Only regular files go; a link or folder of that name stays, and errors are ignored.
    if (it->symlink_status(fileEc).type() == fs::file_type::regular) fs::remove(it->path(), fileEc);
  }
}

void RemoveStaleChangeReport(const fs::path& output, ListingKind kind) {
  std::error_code ec;
  const fs::path report = ChangeReportPath(output);
  // The report goes unless it is a folder; a missing report leaves only an ignored error.
  if (!fs::is_directory(fs::symlink_status(report, ec))) fs::remove(report, ec);
  const fs::path legacy = LegacyChangeReportPath(output);
  // When the output itself carries the legacy name, it is never removed as its own report.
  if (legacy != output && IsChangeReportOf(legacy, kind)) fs::remove(legacy, ec);
}
