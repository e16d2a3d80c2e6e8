#pragma once

// What a fetch job is asked to do, filled by the front end before the job
// starts (JobStart.h); the job asks its starter for nothing else.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "areadb/WorkItem.h"
#include "common/SiteSettings.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobLog.h"
#include "worker/kinds/ListingKind.h"
#include "worker/output/OutputFormat.h"

struct TJobRequest {
  ListingKind Kind = ListingKind::YamatoCenters;
  std::vector<TWorkItem> Items;
  std::filesystem::path OutputPath;
  TOutputFormat Format = TOutputFormat::Csv;
  TSiteSettings Site;
  // The pause after each download (EffectivePauseMs of the kind's hosts).
  int PauseMs = kMinPauseMs;
  // Where the job's scratch file goes: the data folders' scratch folder.
  std::filesystem::path ScratchFolder;
  // Goes on where an interrupted run of the same job stopped: its
  // checkpoint, already found to fit this request (CheckpointFits).
  std::optional<TJobCheckpoint> Resume;
  // The claim on OutputPath (its log, locked) that the front end took
  // before it made way for the file; empty: the job takes it itself.
  std::shared_ptr<TJobLog> Log;
};

// The request's pause: the settings' PauseMs, raised for real sites.
int RequestPauseMs(ListingKind kind, const TSiteSettings& site);
