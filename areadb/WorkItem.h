#pragma once

// One item of a job's work list, split into its fields once, here. Text is
// CP932.

#include <string>
#include <vector>

// The work list's two layouts: cities (parcel centers, branches) and
// localities (area stores).
enum class TWorkItemShape { Cities, Localities };

struct TWorkItem {
  // False when the entry did not split into exactly the fields of its shape
  // (an empty value, or one holding ","): the item is counted but skipped.
  bool Complete = false;
  std::string Prefecture;
  std::string City;
  // Cities: the city's code and its town-hall position.
  std::string CityCode;
  std::string CityLat;
  std::string CityLon;
  // Localities.
  std::string LocalName;
  std::string LocalValue;
};

// The item of a work-list entry: its fields joined by "," with no quoting,
//   cities:     prefecture,CityName,CityCode,CityLat,CityLon
//   localities: prefecture,CityName,LocalName,LocalValue
// Empty pieces are dropped before the fields are counted, so
// "東京都,千代田区,,35.6,139.7" gives an incomplete item.
TWorkItem WorkItemFromEntry(const std::string& entry, TWorkItemShape shape);

// WorkItemFromEntry for each entry.
std::vector<TWorkItem> WorkItemsFromEntries(const std::vector<std::string>& entries, TWorkItemShape shape);
