// The maintenance commands AR1, AR2 and AR3 over the address-list search
// (AddressList.h) and db/siku.txt.

#include "areadb/Maintenance.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "areadb/MaintenanceRun.h"
#include "areadb/Prefectures.h"
#include "common/CodePage.h"
#include "common/DataFolders.h"
#include "common/MaintenanceHours.h"
#include "common/PageText.h"
#include "common/PathText.h"
#include "common/SiteSettings.h"
#include "common/TextLines.h"

namespace {

// Prefectures are numbered 1 to 47, and these numbers are used directly as AreaID.
constexpr int kPrefectures = 47;

// The note of a rebuild of the localities that could not read some cities
// (no query): their names, the first ten and how many more.
std::string UnreadCitiesNote(const std::vector<std::string>& names) {
  // For example, 12 names give the first 10 joined by "、", then " ほか2件".
  constexpr std::size_t kNamed = 10;
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) list += (i > 0 ? "、" : "") + names[i];
  if (names.size() > kNamed) list += " ほか" + std::to_string(names.size() - kNamed) + "件";
  return "住所一覧検索の問い合わせ先（CityValue）がない市区町村の字・丁目は変更していません。"
         "先に市区町村を取得し直してください（update-cities、AR1）: " +
         list;
}

// Makes a rebuild's rows visible, says "終了" and clears the progress.
TMaintenanceResult Completed(TWriteTransaction& transaction, TMaintenanceHost& host) {
  // Commits before reporting, so "終了" is shown only once the rows are visible.
  transaction.Commit();
  host.Done();
  host.ProgressReset();
  host.Status("");
  return TMaintenanceResult::Done;
}

}  // namespace

TMaintenanceResult UpdateCities(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host, std::string& error) {
  return Guarded(error, [&] {
    // The hours are checked before the write lock is taken. Busy means Begin could not get the
    // lock.
    if (InMaintenanceHours(host.CurrentHour())) return TMaintenanceResult::MaintenanceHours;
    TWriteTransaction transaction(db);
    if (!transaction.Begin()) return TMaintenanceResult::Busy;
    host.ProgressRange(kPrefectures);
    host.Status("ホームページ接続中...");

    // Codes and positions come from the delivered data or AR3; no page
    // carries them, so a city still listed keeps its own.
    std::map<std::pair<long long, std::string>, std::tuple<std::string, std::string, std::string>> kept;
    {
      // This must be read before the DELETE below, which would remove these values.
      TSqlStatement old(db, "SELECT AreaID, CityName, CityCode, CityLat, CityLon FROM T02_CITY");
      while (old.Step()) {
        kept[{std::stoll(old.ColumnUtf8(0)), old.ColumnUtf8(1)}] = {old.ColumnUtf8(2), old.ColumnUtf8(3),
                                                                    old.ColumnUtf8(4)};
      }
    }
    // The delete is inside the transaction, so any return before Completed leaves it uncommitted.
    db.Execute("DELETE FROM T02_CITY");

    TCommandRun run(db, site, host);
    TSqlStatement insert(db,
                         "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityValue, CityCode, CityLat, CityLon) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int prefecture = 1; prefecture <= kPrefectures; ++prefecture) {
      std::vector<TAddressLink> cities;
      if (!run.Search().PrefectureCities(prefecture, cities)) {
        return run.Incomplete(error, PrefectureNamesUtf8()[prefecture - 1]);
      }
      // CityIDs are assigned from 1 in the order of the page's links on every run; the old rows do
      // not decide them.
      int cityId = 0;
      for (const TAddressLink& city : cities) {
        ++cityId;
        const std::string name = Cp932ToUtf8(city.Name);
        // The lookup uses the UTF-8 name, the same form the table stores.
        const auto old = kept.find({prefecture, name});
        insert.BindInt(1, prefecture);
        insert.BindInt(2, cityId);
        insert.BindTextUtf8(3, name);
        insert.BindTextUtf8(4, Cp932ToUtf8(city.Query));
        // The code and position are bound only for a city listed before.
        if (old != kept.end()) {
          insert.BindTextUtf8(5, std::get<0>(old->second));
          insert.BindTextUtf8(6, std::get<1>(old->second));
          insert.BindTextUtf8(7, std::get<2>(old->second));
        }
        // The text statement passed with it names four columns only.
        run.Write(insert, "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityValue) VALUES (" +
                              std::to_string(prefecture) + ", " + std::to_string(cityId) + ", " + QuotedSql(city.Name) +
                              ", " + QuotedSql(city.Query) + ")");
        host.ProcessPendingEvents();
      }
      // A cityId still at 0 means the page had no city link.
      if (cityId == 0) {
        error = NoLinksError("都道府県のページ", "市区町村", PrefecturePageQuery(prefecture));
        return TMaintenanceResult::Failed;
      }
      // The count in "47件" matches kPrefectures.
      run.Step("47件 処理中...");
      if (run.Stopped()) return TMaintenanceResult::Stopped;
    }
    return Completed(transaction, host);
  });
}

TMaintenanceResult UpdateLocalities(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host,
                                    std::string& error) {
  return Guarded(error, [&] {
    if (InMaintenanceHours(host.CurrentHour())) return TMaintenanceResult::MaintenanceHours;
    TWriteTransaction transaction(db);
    if (!transaction.Begin()) return TMaintenanceResult::Busy;

    TStringList entries;
    std::vector<std::string> names;
    {
      // Each entry is "AreaID,CityID,CityValue" in CP932. names holds the UTF-8 city name at the
      // same index.
      TSqlStatement cities(db, "SELECT AreaID, CityID, CityValue, CityName FROM T02_CITY ORDER BY AreaID, CityID");
      while (cities.Step()) {
        entries.push_back(cities.ColumnSjis(0) + "," + cities.ColumnSjis(1) + "," + cities.ColumnSjis(2));
        names.push_back(cities.ColumnUtf8(3));
      }
    }
    // The localities of cities that are gone; each city that is read
    // replaces its own below, and one that cannot be read keeps them.
    db.Execute(
        "DELETE FROM T03_LOCAL WHERE NOT EXISTS (SELECT 1 FROM T02_CITY WHERE T02_CITY.AreaID = T03_LOCAL.AreaID"
        " AND T02_CITY.CityID = T03_LOCAL.CityID)");
    TSqlStatement remove(db, "DELETE FROM T03_LOCAL WHERE AreaID = ? AND CityID = ?");
    std::vector<std::string> unread;
    // One step per T02_CITY row, including rows that cannot be read.
    host.ProgressRange(static_cast<int>(entries.size()));
    host.Status("ホームページ接続中...");

    TCommandRun run(db, site, host);
    TSqlStatement insert(db, "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (?, ?, ?, ?)");
    // area and city stay decimal text for the statement text and are converted with stoll for
    // binding.
    const auto addLocality = [&](const std::string& area, const std::string& city, const TLocalityRow& locality) {
      insert.BindInt(1, std::stoll(area));
      insert.BindInt(2, std::stoll(city));
      insert.BindTextUtf8(3, Cp932ToUtf8(locality.LocalName));
      insert.BindTextUtf8(4, Cp932ToUtf8(locality.LocalValue));
      run.Write(insert, "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (" + area + ", " + city +
                            ", " + QuotedSql(locality.LocalName) + ", " + QuotedSql(locality.LocalValue) + ")");
      host.ProcessPendingEvents();
    };

    const std::string tail = std::to_string(entries.size()) + "件 処理中...";
    for (std::size_t e = 0; e < entries.size(); ++e) {
      TStringList pieces;
      SplitText(entries[e], ",", pieces);
      if (pieces.size() != 3) {
        // No query (or one that holds ","): nothing to read it from.
        unread.push_back(names[e]);
      } else {
        // The city's old rows are removed before its pages are read. This happens inside the one
        // transaction, so a failure below leaves them uncommitted.
        remove.BindInt(1, std::stoll(pieces[0]));
        remove.BindInt(2, std::stoll(pieces[1]));
        remove.Step();
        remove.Reset();
        std::vector<TAddressLink> towns;
        // A failure names the city the run was reading.
        if (!run.Search().CityTowns(pieces[2], towns)) return run.Incomplete(error, names[e]);
        if (towns.empty()) {
          error = NoLinksError("市区町村のページ", "町域", pieces[2]);
          return TMaintenanceResult::Failed;
        }
        for (const TAddressLink& town : towns) {
          std::vector<TLocalityRow> localities;
          if (!run.Search().TownLocalities(town, localities)) return run.Incomplete(error, names[e]);
          for (const TLocalityRow& locality : localities) addLocality(pieces[0], pieces[1], locality);
          host.ProcessPendingEvents();
        }
      }
      // Unread cities also take a step, so the bar reaches entries.size().
      run.Step(tail);
      if (run.Stopped()) return TMaintenanceResult::Stopped;
    }
    // error is set, but the result stays Done.
    if (!unread.empty()) error = UnreadCitiesNote(unread);
    return Completed(transaction, host);
  });
}

TMaintenanceResult LoadCityCodes(TAreaDb& db, TMaintenanceHost& host, std::string& error) {
  return Guarded(error, [&] {
    TTextLines lines;
    // db/siku.txt sits in the delivered data folder.
    const std::filesystem::path file = DataFolders().Delivered / "siku.txt";
    if (!LoadLines(file, lines)) {
      error = PathToUtf8(file) + " を読めません。";
      return TMaintenanceResult::Failed;
    }
    // The transaction starts only after the file has been read, so a missing file never takes the
    // write lock.
    TWriteTransaction transaction(db);
    if (!transaction.Begin()) return TMaintenanceResult::Busy;
    host.ProgressRange(static_cast<int>(lines.size()));

    // No page is read, so default site settings are enough.
    TCommandRun run(db, TSiteSettings{}, host);
    TSqlStatement find(db, "SELECT AreaID FROM T02_CITY WHERE AreaID = ? AND CityName = ?");
    TSqlStatement update(db, "UPDATE T02_CITY SET CityCode = ? WHERE AreaID = ? AND CityName = ?");
    const std::string tail = std::to_string(lines.size()) + "件 処理中...";
    for (const std::string_view line : lines) {
      TStringList fields;
      // For example, the line "13","千代田区","13101" becomes the fields 13, 千代田区 and 13101.
      SplitText(RemoveText(Trim(line), "\""), ",", fields);
      // A prefecture number that is not a whole number matches no city.
      const bool wholeNumber =
          !fields.empty() && !fields[0].empty() && fields[0].size() <= 9 &&
          std::all_of(fields[0].begin(), fields[0].end(), [](char c) { return c >= '0' && c <= '9'; });
      if (fields.size() == 3 && wholeNumber) {
        const long long areaId = std::stoll(fields[0]);
        find.BindInt(1, areaId);
        find.BindTextUtf8(2, Cp932ToUtf8(fields[1]));
        // Only a city that T02_CITY lists is updated. Any other line just takes its step.
        const bool listed = find.Step();
        find.Reset();
        if (listed) {
          update.BindTextUtf8(1, Cp932ToUtf8(fields[2]));
          update.BindInt(2, areaId);
          update.BindTextUtf8(3, Cp932ToUtf8(fields[1]));
          run.Write(update, "UPDATE T02_CITY SET CityCode = " + QuotedSql(fields[2]) + " WHERE AreaID = " +
                                Cp932ToUtf8(fields[0]) + " AND CityName = " + QuotedSql(fields[1]));
        }
      }
      // Every line counts one step, whether or not it matched.
      run.Step(tail);
      if (run.Stopped()) return TMaintenanceResult::Stopped;
    }
    // This commits without Completed, so the status and the progress bar are not cleared here.
    transaction.Commit();
    return TMaintenanceResult::Done;
  });
}

bool AreaDbBusy(TAreaDb& db) {
  // If the write could begin, it is rolled back at once, so the check holds no lock.
  if (!db.TryBeginWrite()) return true;
  db.Execute("ROLLBACK");
  return false;
}

// For Done this returns "終了". Failed falls through to the final return with error appended.
std::string MaintenanceMessage(TMaintenanceResult result, const std::string& error) {
  switch (result) {
    case TMaintenanceResult::Done:
      return "終了";
    case TMaintenanceResult::SiteUnreachable:
      return "サイトへのアクセスができませんでした。\nエリアデータベースは変更していません。";
    case TMaintenanceResult::Stopped:
      return "処理を中断しました。エリアデータベースは変更していません。";
    case TMaintenanceResult::Busy:
      return kMsgAreaDbBusy;
    case TMaintenanceResult::MaintenanceHours:
      return kMsgMaintenanceHours;
    case TMaintenanceResult::Failed:
      break;
  }
  return "エリアデータベースを更新できませんでした: " + error;
}
