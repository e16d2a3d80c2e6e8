#pragma once

// What a re-run changed: the result a fresh job replaces is kept as
// <name>.prev.<ext> (one generation), and once the job has read every item
// the two files are compared into <name>.changes.csv.
//
//   centers.csv          the result
//   centers.prev.csv     the one before it
//   centers.changes.csv  what changed between them (ResultDiff.h's lines)

#include <cstdio>
#include <filesystem>
#include <string>

#include "worker/results/ResultDiff.h"
#include "worker/results/ResultFile.h"

// centers.csv → centers.prev.csv; data.geojson → data.prev.geojson.
std::filesystem::path PreviousResultPath(const std::filesystem::path& result);

// centers.csv → centers.csv.changes.csv; data.geojson → data.geojson.changes.csv.
std::filesystem::path ChangeReportPath(const std::filesystem::path& result);

// The report's name before it carried the extension: centers.csv →
// centers.changes.csv.
std::filesystem::path LegacyChangeReportPath(const std::filesystem::path& result);

// Whether the file at path is a change report of kind (its first line is
// the report's header, in either encoding), as opposed to a result or
// anything else a user may have named so.
bool IsChangeReportOf(const std::filesystem::path& path, ListingKind kind);

// Writes the differences of older and newer (opened, of one kind) to file
// as CSV in newer's encoding: CP932 for a CP932 CSV, else UTF-8 with a
// byte-order mark. False (with why, UTF-8) when a file cannot be read or
// the CSV cannot be written.
bool WriteDiffCsv(TResultFile& older, TResultFile& newer, std::FILE* file, TDiffCounts& counts, std::string& why);

// Compares previous with result and writes the report to report, through
// a file of its own beside it that takes report's name only once whole.
// False (with why, UTF-8) when either cannot be read, they are of different
// kinds, or the report cannot be written.
bool WriteChangeReport(const std::filesystem::path& previous, const std::filesystem::path& result,
                       const std::filesystem::path& report, TDiffCounts& counts, std::string& why);

// "前回から 追加 2件・削除 1件・変更 3件", or "前回から変更はありません" (UTF-8).
std::string ChangeSummary(const TDiffCounts& counts);
