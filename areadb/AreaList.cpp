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

// The positions of the checked items as the rows of a temporary table, so
// that a statement names them all with one "IN (SELECT ...)" however many
// there are: one "OR" term per item stops at SQLite's expression depth
// (1000) and its number of bound values. The table belongs to this
// connection alone and is refilled for each work list.
class TCheckedItems {
 public:
  TCheckedItems(TAreaDb& db, const std::vector<int>& positions) : db_(db) {
    // One transaction (a savepoint, which also nests): the rows go in at
    // once, and the work list is read from one state of the tables.
    db_.Execute("SAVEPOINT WorkList");
    open_ = true;
    db_.Execute(
        "CREATE TEMP TABLE IF NOT EXISTS CheckedItems (Position INTEGER PRIMARY KEY);"
        "DELETE FROM temp.CheckedItems;");
    TSqlStatement insert(db_, "INSERT INTO temp.CheckedItems (Position) VALUES (?)");
    for (int position : positions) {
      insert.BindInt(1, position);
      insert.Step();
      insert.Reset();
    }
  }
  ~TCheckedItems() {
    if (!open_) return;
    try {
      db_.Execute("ROLLBACK TO WorkList; RELEASE WorkList");
    } catch (const TAreaDbError&) {
      // SQLite has ended the transaction itself.
    }
  }
  TCheckedItems(const TCheckedItems&) = delete;
  TCheckedItems& operator=(const TCheckedItems&) = delete;

  // Ends the transaction once the work list has been read.
  void Done() {
    open_ = false;
    db_.Execute("RELEASE WorkList");
  }

 private:
  TAreaDb& db_;
  bool open_ = false;
};

constexpr const char* kChecked = "(SELECT Position FROM temp.CheckedItems)";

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
  const bool localities = choice.Shape == TWorkItemShape::Localities;
  if (localities && choice.SelectedIndex < 1) return;
  TCheckedItems checked(db, positions);

  if (localities) {
    const std::string prefecture = Trim(choice.SelectedText);
    TSqlStatement query(
        db,
        std::string("SELECT T02_CITY.CityName, T03_LOCAL.LocalName, T03_LOCAL.LocalValue FROM T03_LOCAL INNER JOIN "
                    "T02_CITY ON (T03_LOCAL.AreaID = T02_CITY.AreaID) AND (T03_LOCAL.CityID = T02_CITY.CityID) WHERE "
                    "((T03_LOCAL.AreaID = ?) AND (T03_LOCAL.CityID IN ") +
            kChecked + ")) ORDER BY T03_LOCAL.ID");
    query.BindInt(1, choice.SelectedIndex);
    while (query.Step()) workList.push_back(JoinColumns(query, &prefecture, 3));
  } else if (choice.SelectedIndex < 1) {
    TSqlStatement query(
        db, std::string("SELECT T01_AREA.AreaName, T02_CITY.CityName, T02_CITY.CityCode, T02_CITY.CityLat, "
                        "T02_CITY.CityLon FROM T02_CITY INNER JOIN T01_AREA ON T02_CITY.AreaID = T01_AREA.AreaID WHERE "
                        "(T02_CITY.AreaID IN ") +
                kChecked + ") ORDER BY T02_CITY.AreaID, T02_CITY.CityID;");
    while (query.Step()) workList.push_back(JoinColumns(query, nullptr, 5));
  } else {
    const std::string prefecture = Trim(choice.SelectedText);
    TSqlStatement query(
        db, std::string("SELECT CityName, CityCode, CityLat, CityLon FROM T02_CITY WHERE AreaID = ? AND (CityID IN ") +
                kChecked + ") ORDER BY CityID");
    query.BindInt(1, choice.SelectedIndex);
    while (query.Step()) workList.push_back(JoinColumns(query, &prefecture, 4));
  }
  checked.Done();
}

std::vector<TWorkItem> BuildWorkItems(TAreaDb& db, const TAreaChoice& choice) {
  TStringList entries;
  BuildWorkList(db, choice, entries);
  return WorkItemsFromEntries(entries, choice.Shape);
}

std::vector<TCityRef> CitiesWithoutLocalities(TAreaDb& db, const TAreaChoice& choice) {
  std::vector<TCityRef> cities;
  const std::vector<int> positions = CheckedPositions(choice.Checked);
  if (positions.empty() || choice.SelectedIndex < 1) return cities;
  TCheckedItems checked(db, positions);
  TSqlStatement query(db, std::string("SELECT CityID, CityName FROM T02_CITY WHERE AreaID = ? AND CityID IN ") +
                              kChecked +
                              " AND NOT EXISTS (SELECT 1 FROM T03_LOCAL WHERE T03_LOCAL.AreaID = T02_CITY.AreaID"
                              " AND T03_LOCAL.CityID = T02_CITY.CityID) ORDER BY CityID");
  query.BindInt(1, choice.SelectedIndex);
  while (query.Step()) {
    cities.push_back({choice.SelectedIndex, static_cast<int>(std::stoll(query.ColumnUtf8(0))), query.ColumnUtf8(1)});
  }
  checked.Done();
  return cities;
}

std::string CityNamesText(const std::vector<TCityRef>& cities, std::size_t shown) {
  std::string text;
  for (std::size_t i = 0; i < cities.size() && i < shown; ++i) text += (i > 0 ? "、" : "") + cities[i].NameUtf8;
  if (cities.size() > shown) text += " ほか" + std::to_string(cities.size() - shown) + "件";
  return text;
}
