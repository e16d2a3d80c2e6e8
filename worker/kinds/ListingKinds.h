#pragma once

// The kinds of listing in one table: what a user, a file and a site see of
// each, from the command-line name to the CSV columns. How a kind's pages
// are read is its reader's (worker/readers/), found by the kind; the
// output formats and the results read only this table.

#include <string>
#include <string_view>
#include <vector>

#include "areadb/WorkItem.h"
#include "common/SiteSettings.h"
#include "worker/kinds/ListingKind.h"

// A host setting a kind needs: its key in site.ini and its value.
struct THostKey {
  const char* Key;
  std::string TSiteSettings::*Value;
};

struct TListingKindInfo {
  ListingKind Kind;
  const char* CliName;                   // minaseru-cli fetch KIND: "centers"
  const char* CaptionUtf8;               // the radio button: "ヤマト 宅急便センター"
  std::vector<const char*> ColumnsUtf8;  // the CSV header's column names
  std::vector<THostKey> Hosts;           // the settings it needs, in the order they are checked
  TWorkItemShape Shape;                  // cities or localities
  bool NeedsPrefecture = false;          // refused over all prefectures
  bool MaintenanceHours = false;         // refused in the carrier's maintenance hours (0:00 to 3:59)
  // The status labels count work items ("3/120件 取得中") instead of the
  // offices of one work item.
  bool CountsWorkItems = false;
  // The columns a row needs to be of use: without them the office is not found.
  std::vector<int> KeyColumns;
  // The column that tells one office from another when two results are
  // compared (minaseru-cli diff).
  const char* KeyColumnUtf8;
  // The column whose value the reader writes at most once per job (a
  // parcel center near two cities is listed once), -1 for none: the IDs a
  // checkpoint records as seen are that column of the rows written.
  int OncePerJobColumn = -1;
};

// Every kind, in ListingKind order.
const std::vector<TListingKindInfo>& ListingKinds();

// The row of kind.
const TListingKindInfo& Listing(ListingKind kind);

// The kind whose command-line name is name, or null.
const TListingKindInfo* ListingByCliName(std::string_view name);

// The first host key the kind needs that site does not set, or "".
std::string MissingHostKey(ListingKind kind, const TSiteSettings& site);

// The hosts a job of the kind talks to.
std::vector<std::string> JobHosts(ListingKind kind, const TSiteSettings& site);
