#pragma once

// Starting a job, as the window, `fetch` and `check` all do: the refusals in
// the order the user meets them, the proposed file name, making way for the
// output file, and the texts of starting and ending a job. Texts are UTF-8.

#include <filesystem>
#include <string>

#include "common/MaintenanceHours.h"
#include "common/SiteSettings.h"
#include "worker/kinds/ListingKind.h"

// The proposed file name: the caption with its blanks made "_", then "_"
// and the prefecture when one is chosen, then ".csv":
// DefaultOutputFileName(SagawaBranches, "東京都") == "佐川急便_営業所_東京都.csv".
std::string DefaultOutputFileName(ListingKind kind, const std::string& prefectureUtf8);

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

// What the check looks at; the front end gathers it before the check.
struct TStartChoice {
  ListingKind Kind = ListingKind::YamatoCenters;
  int PrefectureIndex = 0;  // 0 all prefectures, 1-47 one of them, -1 none
  bool AnyChecked = false;  // an item of the area list is checked
  int Hour = -1;            // the local hour, 0-23 (-1: not known, never refused)
  bool AreasBusy = false;   // a maintenance command holds the area database
  bool SiteLoaded = false;  // db/site.ini could be read
  std::string SiteError;    // why not (UTF-8)
  TSiteSettings Site;
};

// The message refusing the start (UTF-8), or "" when the job may start:
//   the area database busy, area stores over all prefectures, no area
//   checked, area stores in the carrier's maintenance hours, an unreadable
//   db/site.ini, a host the kind needs that is not set.
std::string StartRefusal(const TStartChoice& choice);
