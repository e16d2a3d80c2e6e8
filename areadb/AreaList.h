#pragma once

// The two reads of the area database that the window and the command line
// share: the items of the area list, and the work list of a job.

#include <string>
#include <vector>

#include "areadb/AreaDb.h"
#include "areadb/WorkItem.h"
#include "common/SjisText.h"

// The items the area list shows (CP932): the 47 prefectures in AreaID order
// when selectedIndex (of the prefecture list) is below 1, else the cities of
// that prefecture in CityID order. Item position + 1 is the AreaID or CityID.
TStringList AreaListItems(TAreaDb& db, int selectedIndex);

// What the user has chosen when a job starts, as the window shows it.
struct TAreaChoice {
  TWorkItemShape Shape = TWorkItemShape::Cities;  // localities for the area-store listing
  int SelectedIndex = 0;                          // prefecture list: 0 all prefectures, 1-47 one, -1 none
  std::string SelectedText;                       // its selected item (CP932)
  std::vector<bool> Checked;                      // the area list's check marks, in item order
};

// Fills workList (emptied first) with one comma-joined entry (CP932) per
// work item of the choice:
//   parcel centers, branches: prefecture, CityName, CityCode, CityLat, CityLon
//   area stores: prefecture, CityName, LocalName, LocalValue (ID order)
// A value the database does not have gives an empty field. Throws
// TAreaDbError on a database error.
void BuildWorkList(TAreaDb& db, const TAreaChoice& choice, TStringList& workList);

// The work list of the choice as items, each entry split once.
std::vector<TWorkItem> BuildWorkItems(TAreaDb& db, const TAreaChoice& choice);

// A city of the area database.
struct TCityRef {
  int AreaId = 0;
  int CityId = 0;
  std::string NameUtf8;
};

// The checked cities of a one-prefecture choice that have no locality in
// T03_LOCAL, in CityID order; none when the choice is over all prefectures.
std::vector<TCityRef> CitiesWithoutLocalities(TAreaDb& db, const TAreaChoice& choice);

// The names (UTF-8) of cities, joined the way the messages list them:
// "千代田区、中央区 ほか1件" (at most shown, then the count of the rest).
std::string CityNamesText(const std::vector<TCityRef>& cities, std::size_t shown = 2);
