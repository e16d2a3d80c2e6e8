#pragma once

// Whether a job may start: the refusals the window and the command line
// share, in the order the user meets them.

#include <string>

#include "common/SiteSettings.h"
#include "worker/OutputKind.h"

// What the check looks at; the front end gathers it before the check.
struct TStartChoice {
  OutputKind Kind = OutputKind::YamatoCenters;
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
