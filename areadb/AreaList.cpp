#include "areadb/AreaList.h"

#include "common/SjisText.h"

namespace {

// The 1-based positions of the checked items.
std::vector<int> CheckedPositions(const std::vector<bool>& checked) {
  std::vector<int> positions;
  for (std::size_t i = 0; i < checked.size(); ++i) {
    if (checked[i]) positions.push_back(static_cast<int>(i + 1));
  }
  return positions;
}

// One term per checked item, joined by " OR ": prefix + "?" (the item's
// position, bound later).
std::string OrTerms(const char* prefix, std::size_t count) {
  std::string terms;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) terms += " OR ";
    terms += prefix;
    terms += "?";
  }
  return terms;
}

// A work-list entry: `prefecture` when given, then the columns of the row,
// joined by "," with no quoting.
std::string JoinColumns(const TSqlStatement& row, const std::string* prefecture, int columns) {
  std::string entry;
  entry.reserve(128);
  if (prefecture != nullptr) entry.append(*prefecture).append(1, ',');
  for (int column = 0; column < columns; ++column) {
    if (column > 0) entry += ',';
    row.AppendColumnSjis(entry, column);
  }
  return entry;
}

}  // namespace

TStringList AreaListItems(TAreaDb& db, int selectedIndex) {
  TStringList items;
  if (selectedIndex < 1) {
    TSqlStatement query(db, "SELECT AreaName AS AREANAME FROM T01_AREA ORDER BY AreaID");
    while (query.Step()) items.push_back(query.ColumnSjis(0));
  } else {
    TSqlStatement query(db, "SELECT CityName AS AREANAME FROM T02_CITY WHERE AreaID = ? ORDER BY CityID");
    query.BindInt(1, selectedIndex);
    while (query.Step()) items.push_back(query.ColumnSjis(0));
  }
  return items;
}

void BuildWorkList(TAreaDb& db, const TAreaChoice& choice, TStringList& workList) {
  workList.clear();
  const std::vector<int> positions = CheckedPositions(choice.Checked);
  if (positions.empty()) return;
  const auto bindPositions = [&](TSqlStatement& query, int first) {
    for (std::size_t i = 0; i < positions.size(); ++i) query.BindInt(first + static_cast<int>(i), positions[i]);
  };

  if (choice.AreaStores) {
    if (choice.SelectedIndex < 1) return;
    const std::string prefecture = Trim(choice.SelectedText);
    TSqlStatement query(
        db,
        "SELECT T02_CITY.CityName, T03_LOCAL.LocalName, T03_LOCAL.LocalValue FROM T03_LOCAL INNER JOIN T02_CITY ON "
        "(T03_LOCAL.AreaID = T02_CITY.AreaID) AND (T03_LOCAL.CityID = T02_CITY.CityID) WHERE ((T03_LOCAL.AreaID = ?) "
        "AND (" + OrTerms("T03_LOCAL.CityID = ", positions.size()) + ")) ORDER BY T03_LOCAL.ID");
    query.BindInt(1, choice.SelectedIndex);
    bindPositions(query, 2);
    while (query.Step()) workList.push_back(JoinColumns(query, &prefecture, 3));
    return;
  }

  if (choice.SelectedIndex < 1) {
    TSqlStatement query(
        db,
        "SELECT T01_AREA.AreaName, T02_CITY.CityName, T02_CITY.CityCode, T02_CITY.CityLat, T02_CITY.CityLon FROM "
        "T02_CITY INNER JOIN T01_AREA ON T02_CITY.AreaID = T01_AREA.AreaID WHERE (" +
            OrTerms("T02_CITY.AreaID = ", positions.size()) + ") ORDER BY T02_CITY.AreaID, T02_CITY.CityID;");
    bindPositions(query, 1);
    while (query.Step()) workList.push_back(JoinColumns(query, nullptr, 5));
    return;
  }

  const std::string prefecture = Trim(choice.SelectedText);
  TSqlStatement query(db, "SELECT CityName, CityCode, CityLat, CityLon FROM T02_CITY WHERE AreaID = ? AND (" +
                              OrTerms("CityID = ", positions.size()) + ") ORDER BY CityID");
  query.BindInt(1, choice.SelectedIndex);
  bindPositions(query, 2);
  while (query.Step()) workList.push_back(JoinColumns(query, &prefecture, 4));
}
