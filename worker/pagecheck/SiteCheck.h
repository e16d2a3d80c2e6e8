#pragma once

// The site check: one small, known work item of a kind read as a job reads
// it (same pages, same pause), with each page's marks and each row looked
// at, so that a changed page shows before a long job finds nothing.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "areadb/WorkItem.h"
#include "common/SiteSettings.h"
#include "worker/events/JobEvents.h"
#include "worker/kinds/ListingKind.h"
#include "worker/pagecheck/MarkerWatch.h"

struct TSiteCheck {
  // As a job's outcome: TJobResult::Rows, TJobResult::None, TJobResult::SiteUnreachable, ...
  TJobResult Result = TJobResult::None;
  std::string Error;                           // UTF-8
  std::vector<TPageSeen> Pages;                // every page that arrived, in order
  std::vector<std::vector<std::string>> Rows;  // CP932
  std::vector<std::string> Notices;            // UTF-8

  // The key and required marks that no downloaded page of theirs showed
  // (names, each once); a page that only leads on to the next is not asked.
  std::vector<std::string> MissingMarkers;
  // True when a row has every key column of its kind filled.
  bool KeyRowFound = false;
  // Every page as the reader knows it, and a row of use.
  bool Passed() const { return MissingMarkers.empty() && KeyRowFound; }
};

// Reads item with the reader of kind from the sites of site, pausing pauseMs
// after each download, its scratch files in scratchFolder; a set stop ends
// it at the next safe point. pages, when given, replaces the download.
TSiteCheck CheckSite(ListingKind kind, const TWorkItem& item, const TSiteSettings& site, int pauseMs,
                     const std::filesystem::path& scratchFolder, const std::atomic<bool>& stop,
                     TPageSource* pages = nullptr);
