#pragma once

// The rules and texts of starting and ending a job that the window and the
// command line share. Texts are UTF-8.

#include <filesystem>
#include <string>

#include "common/MaintenanceHours.h"
#include "worker/OutputKind.h"

// The proposed file name: the caption with its blanks made "_", then "_"
// and the prefecture when one is chosen, then ".csv":
// DefaultOutputFileName(SagawaBranches, "東京都") == "佐川急便_営業所_東京都.csv".
std::string DefaultOutputFileName(OutputKind kind, const std::string& prefectureUtf8);

// path with ".csv" appended unless its extension (from the last "." of the
// file name) already is ".csv" in any letter case: data → data.csv,
// data.CSV stays, data.txt → data.txt.csv.
std::filesystem::path WithCsvExtension(const std::filesystem::path& path);

// What ClearOutputPath found.
enum class TOutputClear {
  Ready,     // nothing is there (any more): the job may create the file
  IsFolder,  // a folder has that name; it is left alone
  InUse,     // a file is there that cannot be deleted
};

// Makes way for a job's output file at path: a file there is deleted (the
// user has chosen to replace it), a folder never, empty or not.
TOutputClear ClearOutputPath(const std::filesystem::path& path);

// The refusal of an output path that names a folder (UTF-8).
std::string OutputIsFolderMessage(const std::filesystem::path& path);

// The messages of starting and ending a job.
extern const char* const kMsgAreaStoresNeedPrefecture;
extern const char* const kMsgNoAreaChecked;
extern const char* const kMsgFileInUse;
extern const char* const kMsgNothingFound;
extern const char* const kMsgSiteUnreachable;
extern const char* const kMsgDbMissing;
