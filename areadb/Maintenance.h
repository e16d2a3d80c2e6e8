#pragma once

// The maintenance commands that rebuild the area database from the
// carrier's address-list search (YamatoAddressHost, Shift_JIS pages) and
// from db/siku.txt:
//   AR1 UpdateCities      T02_CITY from the 47 prefecture pages
//   AR2 UpdateLocalities  T03_LOCAL from every city's town pages
//   AR3 LoadCityCodes     T02_CITY.CityCode from db/siku.txt
// Each runs in one transaction: its rows become visible when it completes,
// and a command that stops or cannot reach the site leaves the tables as
// they were. While one runs, the database is locked for writing, so other
// commands and jobs (in any process) are refused.
//
// Beside AR2, UpdateCityLocalities fetches the localities of chosen cities
// only, one city at a time, for a database delivered without localities.

#include <atomic>
#include <string>
#include <vector>

#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "common/AreaDbBusy.h"
#include "common/SiteSettings.h"

// What a command reports to whoever runs it (the window or the command line).
class TMaintenanceHost {
 public:
  virtual ~TMaintenanceHost() = default;

  // The progress bar: minimum 0, the given maximum, step 1, position 0.
  virtual void ProgressRange(int maximum) = 0;
  // One unit of work done; returns the new position.
  virtual int ProgressStep() = 0;
  // The progress bar back at position 0.
  virtual void ProgressReset() = 0;
  // The status label (UTF-8), shown at once.
  virtual void Status(const std::string& text) = 0;
  // Lets the window handle pending events between two steps.
  virtual void ProcessPendingEvents() {}
  // The command has finished its work ("終了").
  virtual void Done() = 0;
  // A statement the database rejected, with its values; the command goes on.
  virtual void Rejected(const std::string& statement) = 0;
  // The local hour, 0 to 23: the site is not read in its maintenance hours.
  virtual int CurrentHour() = 0;

  // Set when the command should stop (Ctrl-C); it then leaves the tables as they were.
  const std::atomic<bool>* StopFlag = nullptr;
};

enum class TMaintenanceResult {
  Done,
  SiteUnreachable,   // tables left as they were
  Stopped,           // tables left as they were
  Busy,              // another command or job holds the database
  MaintenanceHours,  // the site's maintenance hours (0:00 to 3:59); nothing done
  Failed,            // a database error, a page without the links it must
                     // have, or an unreadable db/siku.txt; see the message.
                     // The tables are left as they were.
};

// AR1 and AR2 download from site's YamatoAddressHost.

// AR1: replaces T02_CITY with the cities of the 47 prefecture pages. A city
// whose prefecture and name were listed before keeps its code and position.
// A prefecture page without a city link (the site's maintenance page, an
// error page, a new layout) ends the command: every prefecture has cities.
// So does one the site answers with an HTTP error or sends empty.
TMaintenanceResult UpdateCities(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host, std::string& error);

// AR2: replaces T03_LOCAL with the localities of every city of T02_CITY.
// A city page without a town link ends the command, as in AR1, and so does
// any of its pages that the site answers with an HTTP error or sends empty
// (error names the city). A city without a query (CityValue) cannot be read
// and keeps its localities: the command is Done, and error then names such
// cities for the user.
TMaintenanceResult UpdateLocalities(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host, std::string& error);

// AR3: sets the CityCode of the cities listed in db/siku.txt.
TMaintenanceResult LoadCityCodes(TAreaDb& db, TMaintenanceHost& host, std::string& error);

// True when another connection holds the database for writing (a command
// is running somewhere); a job is not started then.
bool AreaDbBusy(TAreaDb& db);

// The message for a result other than Done (UTF-8).
std::string MaintenanceMessage(TMaintenanceResult result, const std::string& error);

// What UpdateCityLocalities did.
struct TLocalityFetch {
  TMaintenanceResult Result = TMaintenanceResult::Failed;
  std::string Error;                    // Failed: why (UTF-8)
  std::vector<std::string> Replaced;    // the cities whose localities were fetched, in order (UTF-8)
  std::vector<std::string> NotListed;   // chosen cities their prefecture's page does not list (UTF-8)
  std::vector<std::string> Unreadable;  // chosen cities whose link there has no query that can be read (UTF-8)
};

// Fetches the localities of cities only, with AR2's pages, naming and rows,
// and keeps every other city's. Each city is read whole first and then
// replaces its old rows in one transaction, so a city whose pages do not
// all arrive keeps its old rows, and the cities done before a stop, an
// unreachable site or a failure stay done. A city without a CityValue (the
// delivered database has none) gets it first from its prefecture's page,
// read once for all its cities: the CityValue of every city of that
// prefecture the page links by the same name with a query that can be read
// is set; IDs, codes and positions stay. A chosen city the page does not
// list is reported in NotListed, one whose link has no query that can be
// read in Unreadable (Failed once the others are done). A page the site
// answers with an HTTP error or sends empty fails the fetch at that city,
// which keeps its old rows. Refused in the maintenance hours; Busy while
// another connection holds the database. Progress: one step per page of a
// prefecture and per city.
TLocalityFetch UpdateCityLocalities(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host,
                                    const std::vector<TCityRef>& cities);

// What the user is told of a fetch that did not complete (UTF-8); "" for Done.
std::string LocalityFetchMessage(const TLocalityFetch& fetch);

// About how many seconds fetching the localities of cities takes with a
// pause of pauseMs after each download, at least 1. The pages of a city are
// not known before it is read: its towns are estimated.
int LocalityFetchSeconds(const std::vector<TCityRef>& cities, int pauseMs);
