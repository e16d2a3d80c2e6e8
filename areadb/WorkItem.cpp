/*
 * Splits work-list entries on "," into items of the cities or localities layout and sets Complete
 * only when the field count matches the layout; WorkItemsFromEntries keeps one item per entry, in
 * order, incomplete ones included.
 */
#include "areadb/WorkItem.h"

#include "common/PageText.h"

TWorkItem WorkItemFromEntry(const std::string& entry, TWorkItemShape shape) {
  TStringList fields;
  SplitText(entry, ",", fields);
  TWorkItem item;
  if (shape == TWorkItemShape::Localities) {
    // A wrong count returns the item with every field empty, Prefecture and City included.
    if (fields.size() != 4) return item;
    item.LocalName = fields[2];
    item.LocalValue = fields[3];
  } else {
    if (fields.size() != 5) return item;
    item.CityCode = fields[2];
    item.CityLat = fields[3];
    item.CityLon = fields[4];
  }
  item.Complete = true;
  item.Prefecture = fields[0];
  item.City = fields[1];
  return item;
}

std::vector<TWorkItem> WorkItemsFromEntries(const std::vector<std::string>& entries, TWorkItemShape shape) {
  std::vector<TWorkItem> items;
  items.reserve(entries.size());
  for (const std::string& entry : entries) items.push_back(WorkItemFromEntry(entry, shape));
  return items;
}
