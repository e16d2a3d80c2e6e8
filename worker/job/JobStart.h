#pragma once

// Starting a job, one way for the window, `fetch` and `check`: the start
// check with its refusals in the order the user meets them, the request,
// the decision about a checkpoint an interrupted run left, and making way
// for the output file; with the proposed file name and the texts of
// starting and ending a job (UTF-8). Each front end asks its own questions
// between these steps.
//
//   TStartChoice choice{...};          // what the user chose
//   ReadStartSettings(choice);         // the installation's site.ini
//   if (refusal = StartRefusal(choice); !refusal.empty()) ...;
//   TJobRequest request = MakeJobRequest(choice, output, format, items);
//   if (refusal = ClaimOutput(request); !refusal.empty()) ...;  // one job per file
//   TResumeCheck resume = CheckResume(request);   // go on, or start afresh
//   if (refusal = ClearOutput(request); !refusal.empty()) ...;  // afresh only

#include <filesystem>
#include <string>
#include <vector>

#include "areadb/WorkItem.h"
#include "common/MaintenanceHours.h"
#include "common/SiteSettings.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobRequest.h"
#include "worker/kinds/ListingKind.h"
#include "worker/output/OutputFormat.h"

// The messages of starting and ending a job.
extern const char* const kMsgAreaStoresNeedPrefecture;
extern const char* const kMsgNoAreaChecked;
extern const char* const kMsgFileInUse;
extern const char* const kMsgNothingFound;
extern const char* const kMsgSiteUnreachable;
extern const char* const kMsgDbMissing;

// What the start check looks at; the front end gathers it before the check.
struct TStartChoice {
  ListingKind Kind = ListingKind::YamatoCenters;
  int PrefectureIndex = 0;  // 0 all prefectures, 1-47 one of them, -1 none
  bool AnyChecked = false;  // an item of the area list is checked
  int Hour = -1;            // the local hour, 0-23 (-1: not known, never refused)
  bool AreasBusy = false;   // a maintenance command holds the area database
  bool SiteLoaded = false;  // the site settings could be read
  std::string SiteError;    // why not (UTF-8)
  TSiteSettings Site;
};

// Reads the installation's site settings (SiteSettingsPath) into choice.
void ReadStartSettings(TStartChoice& choice);

// The message refusing the start (UTF-8), or "" when the job may start:
//   the area database busy, area stores over all prefectures, no area
//   checked, area stores in the carrier's maintenance hours, unreadable site
//   settings, a host the kind needs that is not set.
std::string StartRefusal(const TStartChoice& choice);

// The proposed file name: the caption with its blanks made "_", then "_"
// and the prefecture when one is chosen, then ".csv":
// DefaultOutputFileName(SagawaBranches, "東京都") == "佐川急便_営業所_東京都.csv".
std::string DefaultOutputFileName(ListingKind kind, const std::string& prefectureUtf8);

// The request of a job of choice's kind over items into output in format:
// the choice's site settings, their pause for the kind's hosts, the data
// folders' scratch folder; a fresh start (no Resume).
TJobRequest MakeJobRequest(const TStartChoice& choice, std::filesystem::path output, TOutputFormat format,
                           std::vector<TWorkItem> items);

// Claims the request's file for its job (its log, locked: JobLog.h) and
// keeps the claim in the request; the refusal (UTF-8) when another job, in
// any process, writes that file, its log cannot be opened, or its name or
// a side file's would have one file written over by another
// (JobSideFiles.h), else "".
std::string ClaimOutput(TJobRequest& request);

// What an interrupted run left beside a request's output.
struct TResumeCheck {
  enum class TState {
    None,        // no checkpoint: the job starts afresh
    Fits,        // a checkpoint of this very job: it may go on from it
    DoesNotFit,  // a checkpoint that cannot be gone on with (Why)
  };
  TState State = TState::None;
  TJobCheckpoint Checkpoint;  // when it fits
  std::string Why;            // when it does not (UTF-8)
};

// Reads the checkpoint beside request's output and tells whether the job
// may go on from it.
TResumeCheck CheckResume(const TJobRequest& request);

// Makes way for a fresh job's output file at request's path (the user has
// chosen to replace it): a finished result of the request's kind and
// format there becomes the previous result (ChangeReport.h), replacing an
// older one, so that the job can say what changed; anything else there (an
// interrupted run's file, another kind's or format's) is deleted, a folder
// or a symbolic link never. The change report of the result replaced goes.
// Afterwards nothing is at the path: the job writes its checkpoint before
// it creates the file. The refusal (UTF-8) when that cannot be done (a
// previous result that cannot take its place, a checkpoint's name taken by
// a folder), nothing touched, else "".
std::string ClearOutput(const TJobRequest& request);

// The refusal of an output whose checkpoint's name is taken by something
// that is no file (a folder, a pipe, a link), which could neither tell of
// an interrupted run nor be replaced (UTF-8); "" when there is none.
std::string CheckpointNameRefusal(const std::filesystem::path& output);

// The refusal of an output path that names a folder (UTF-8).
std::string OutputIsFolderMessage(const std::filesystem::path& path);

// The refusal of an output path that is a symbolic link (UTF-8).
std::string OutputIsLinkMessage(const std::filesystem::path& path);
