#pragma once

// The three kinds of listing in one table: everything that differs between
// them, from the command-line name to the reader. Adding a kind means one
// reader file, one row here and one radio button in the window.

#include <string>
#include <string_view>
#include <vector>

#include "areadb/WorkItem.h"
#include "common/SiteSettings.h"
#include "worker/OutputKind.h"
#include "worker/PageMarkers.h"

class TReaderContext;

// A host setting a kind needs: its key in db/site.ini and its value.
struct THostKey {
  const char* Key;
  std::string TSiteSettings::*Value;
};

struct TListingKind {
  OutputKind Kind;
  const char* CliName;                   // minaseru-cli fetch KIND: "centers"
  const char* CaptionUtf8;               // the radio button: "ヤマト 宅急便センター"
  std::vector<const char*> ColumnsUtf8;  // the CSV header's column names
  std::vector<THostKey> Hosts;           // the settings it needs, in the order they are checked
  TWorkItemShape Shape;                  // cities or localities
  bool NeedsPrefecture;                  // refused over all prefectures
  bool MaintenanceHours;                 // refused in the carrier's maintenance hours (0:00 to 3:59)
  // The status labels count work items ("3/120件 取得中") instead of the
  // offices of one work item.
  bool CountsWorkItems;
  // The text a work item becomes for the reader (CP932).
  std::string (*Request)(const TWorkItem& item);
  // Reads one work item's pages and writes its rows.
  void (*Read)(TReaderContext& context, const TWorkItem& item, const std::string& request);
  // The pages the reader downloads and the marks it finds its data by
  // (declared beside the reader).
  const std::vector<TReaderPage>& (*Pages)();
  // The columns a row needs to be of use: without them the office is not found.
  std::vector<int> KeyColumns;
  // The column that tells one office from another when two results are
  // compared (minaseru-cli diff).
  const char* KeyColumnUtf8;
};

// Every kind, in OutputKind order.
const std::vector<TListingKind>& ListingKinds();

// The row of kind.
const TListingKind& Listing(OutputKind kind);

// The kind whose command-line name is name, or null.
const TListingKind* ListingByCliName(std::string_view name);

// The header line of the kind (CP932, without the line break).
const std::string& CsvHeaderLine(OutputKind kind);

// The first host key the kind needs that site does not set, or "".
std::string MissingHostKey(OutputKind kind, const TSiteSettings& site);

// The hosts a job of the kind talks to.
std::vector<std::string> JobHosts(OutputKind kind, const TSiteSettings& site);
