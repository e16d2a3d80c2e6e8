// The localities of chosen cities, fetched on demand (UpdateCityLocalities).

#include <algorithm>
#include <cmath>
#include <set>

#include "areadb/Maintenance.h"
#include "areadb/MaintenanceRun.h"
#include "areadb/Prefectures.h"
#include "common/CodePage.h"
#include "common/MaintenanceHours.h"

namespace {

// A city page and its towns' pages: from a handful of towns to over a
// hundred; this is what the estimate takes for one city.
constexpr int kEstimatedPagesPerCity = 30;
// What a download itself takes, beyond the pause after it.
constexpr int kEstimatedDownloadMs = 100;

// A chosen city with the query of its page (CP932; empty: not known yet).
struct TTarget {
  TCityRef City;
  std::string Query;
};

// The chosen cities as the table has them, in AreaID and CityID order, each once.
std::vector<TTarget> Targets(TAreaDb& db, std::vector<TCityRef> cities) {
  // Sorting by AreaId, then CityId, puts repeats next to each other, so the check below only needs
  // to compare with the last target. For example, (13,2), (13,1), (13,2) gives the targets (13,1)
  // and (13,2).
  std::sort(cities.begin(), cities.end(), [](const TCityRef& a, const TCityRef& b) {
    return std::tie(a.AreaId, a.CityId) < std::tie(b.AreaId, b.CityId);
  });
  std::vector<TTarget> targets;
  TSqlStatement query(db, "SELECT CityName, CityValue FROM T02_CITY WHERE AreaID = ? AND CityID = ?");
  for (const TCityRef& city : cities) {
    if (!targets.empty() && targets.back().City.AreaId == city.AreaId && targets.back().City.CityId == city.CityId)
      continue;
    query.BindInt(1, city.AreaId);
    query.BindInt(2, city.CityId);
    // A pair that T02_CITY does not have gives no target and is left out without a message. The
    // name comes from the table, not from the caller.
    if (query.Step()) targets.push_back({{city.AreaId, city.CityId, query.ColumnUtf8(0)}, query.ColumnSjis(1)});
    // Reset lets the one prepared statement take the next pair's values.
    query.Reset();
  }
  return targets;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  // Joins the names with "、" and puts no separator before the first. For example, {"A","B"} gives
  // "A、B".
  for (const std::string& name : names) text += (text.empty() ? "" : "、") + name;
  return text;
}

// What became of the tables in a fetch that did not complete.
std::string KeptText(const TLocalityFetch& fetch) {
  // Replaced lists only the cities whose transaction was committed, so this names exactly what
  // changed.
  if (fetch.Replaced.empty()) return "エリアデータベースは変更していません。";
  return Joined(fetch.Replaced) + " の字・丁目は取得しました。";
}

}  // namespace

TLocalityFetch UpdateCityLocalities(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host,
                                    const std::vector<TCityRef>& cities) {
  TLocalityFetch fetch;
  // The lambda's return value becomes fetch.Result. Error, Replaced, NotListed and Unreadable keep
  // whatever was filled in before that return.
  fetch.Result = Guarded(fetch.Error, [&] {
    // The maintenance hours are checked before the database is read or locked.
    if (InMaintenanceHours(host.CurrentHour())) return TMaintenanceResult::MaintenanceHours;
    std::vector<TTarget> targets = Targets(db, cities);
    // A std::set reads each prefecture page once and in ascending AreaID order. Only prefectures
    // with a target that still lacks a query are added.
    std::set<int> prefecturesToRead;
    for (const TTarget& target : targets) {
      if (target.Query.empty()) prefecturesToRead.insert(target.City.AreaId);
    }
    // For example, three Tokyo cities without a query and one Osaka city with one give 1
    // prefecture + 4 targets = 5 steps.
    const int steps = static_cast<int>(prefecturesToRead.size() + targets.size());
    const std::string tail = std::to_string(steps) + "件 処理中...";
    host.ProgressRange(steps);
    host.Status("ホームページ接続中...");
    TCommandRun run(db, site, host);

    // The cities' queries from their prefecture's page.
    for (int prefecture : prefecturesToRead) {
      // Each prefecture gets its own transaction. Its CityValue updates are committed before any
      // city is read, so a later stop or failure keeps them.
      TWriteTransaction transaction(db);
      if (!transaction.Begin()) return TMaintenanceResult::Busy;
      std::vector<TAddressLink> links;
      if (!run.Search().PrefectureCities(prefecture, links)) {
        // AreaIds are 1-based, hence prefecture - 1. The return comes before Commit.
        return run.Incomplete(fetch.Error, PrefectureNamesUtf8()[prefecture - 1]);
      }
      if (links.empty()) {
        fetch.Error = NoLinksError("都道府県のページ", "市区町村", PrefecturePageQuery(prefecture));
        return TMaintenanceResult::Failed;
      }
      // The match is on AreaID and CityName, not CityID, so every same-named city of the
      // prefecture gets the query.
      TSqlStatement update(db, "UPDATE T02_CITY SET CityValue = ? WHERE AreaID = ? AND CityName = ?");
      for (const TAddressLink& link : links) {
        // A link whose query cannot be read (an unquoted or broken href)
        // leaves the query the table has, which may still lead to the page.
        if (link.Query.empty()) continue;
        // The table stores UTF-8, so the CP932 query and name are converted. run.Write is also
        // given the literal text of the same statement.
        update.BindTextUtf8(1, Cp932ToUtf8(link.Query));
        update.BindInt(2, prefecture);
        update.BindTextUtf8(3, Cp932ToUtf8(link.Name));
        run.Write(update, "UPDATE T02_CITY SET CityValue = " + QuotedSql(link.Query) + " WHERE AreaID = " +
                              std::to_string(prefecture) + " AND CityName = " + QuotedSql(link.Name));
      }
      transaction.Commit();
      // Targets are matched by their UTF-8 table name against the converted link names. The first
      // link with that name wins.
      for (TTarget& target : targets) {
        if (target.City.AreaId != prefecture || !target.Query.empty()) continue;
        const auto link = std::find_if(links.begin(), links.end(), [&](const TAddressLink& l) {
          return Cp932ToUtf8(l.Name) == target.City.NameUtf8;
        });
        if (link == links.end()) {
          fetch.NotListed.push_back(target.City.NameUtf8);
        } else if (link->Query.empty()) {
          fetch.Unreadable.push_back(target.City.NameUtf8);
        } else {
          target.Query = link->Query;
        }
      }
      // Each prefecture page counts as one progress step, matching the steps computed above.
      run.Step(tail);
      if (run.Stopped()) return TMaintenanceResult::Stopped;
    }

    // Each city read whole, then written in place of its old rows.
    TSqlStatement remove(db, "DELETE FROM T03_LOCAL WHERE AreaID = ? AND CityID = ?");
    TSqlStatement insert(db, "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (?, ?, ?, ?)");
    for (const TTarget& target : targets) {
      // A city without a query is named in NotListed or Unreadable.
      if (target.Query.empty()) continue;
      TWriteTransaction transaction(db);
      if (!transaction.Begin()) return TMaintenanceResult::Busy;
      std::vector<TAddressLink> towns;
      const std::string kept = "この市区町村（" + target.City.NameUtf8 + "）の字・丁目は変更していません。";
      // Every page of the city is read into rows before anything is deleted. A failure on any page
      // therefore returns before this city's old rows are touched.
      if (!run.Search().CityTowns(target.Query, towns)) {
        return run.Incomplete(fetch.Error, target.City.NameUtf8, kept);
      }
      if (towns.empty()) {
        fetch.Error = NoLinksError("市区町村のページ", "町域", target.Query, kept.c_str());
        return TMaintenanceResult::Failed;
      }
      std::vector<TLocalityRow> rows;
      for (const TAddressLink& town : towns) {
        std::vector<TLocalityRow> localities;
        if (!run.Search().TownLocalities(town, localities)) {
          return run.Incomplete(fetch.Error, target.City.NameUtf8, kept);
        }
        rows.insert(rows.end(), localities.begin(), localities.end());
        host.ProcessPendingEvents();
      }
      // The delete and the inserts share the city's transaction, so the new rows replace the old
      // ones together.
      remove.BindInt(1, target.City.AreaId);
      remove.BindInt(2, target.City.CityId);
      remove.Step();
      remove.Reset();
      const std::string area = std::to_string(target.City.AreaId);
      const std::string city = std::to_string(target.City.CityId);
      for (const TLocalityRow& row : rows) {
        insert.BindInt(1, target.City.AreaId);
        insert.BindInt(2, target.City.CityId);
        insert.BindTextUtf8(3, Cp932ToUtf8(row.LocalName));
        insert.BindTextUtf8(4, Cp932ToUtf8(row.LocalValue));
        run.Write(insert, "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (" + area + ", " +
                              city + ", " + QuotedSql(row.LocalName) + ", " + QuotedSql(row.LocalValue) + ")");
      }
      transaction.Commit();
      // A city is added to Replaced only after its commit.
      fetch.Replaced.push_back(target.City.NameUtf8);
      run.Step(tail);
      if (run.Stopped()) return TMaintenanceResult::Stopped;
    }
    // NotListed and Unreadable only make the result Failed after every readable city is done. When
    // both are present, their messages are joined by a newline.
    if (!fetch.NotListed.empty()) {
      fetch.Error = "都道府県のページに次の市区町村がありません: " + Joined(fetch.NotListed);
    }
    if (!fetch.Unreadable.empty()) {
      fetch.Error += (fetch.Error.empty() ? "" : "\n") +
                     std::string("都道府県のページの次の市区町村へのリンクに読める問い合わせ先がありません: ") +
                     Joined(fetch.Unreadable);
    }
    if (!fetch.Error.empty()) return TMaintenanceResult::Failed;
    // Done, reset progress and a cleared status happen only on full success.
    host.Done();
    host.ProgressReset();
    host.Status("");
    return TMaintenanceResult::Done;
  });
  return fetch;
}

std::string LocalityFetchMessage(const TLocalityFetch& fetch) {
  // Busy and MaintenanceHours use the shared maintenance message. Failed falls through to the
  // final return.
  switch (fetch.Result) {
    case TMaintenanceResult::Done:
      return {};
    case TMaintenanceResult::SiteUnreachable:
      return "サイトへのアクセスができませんでした。\n" + KeptText(fetch);
    case TMaintenanceResult::Stopped:
      return "処理を中断しました。" + KeptText(fetch);
    case TMaintenanceResult::Busy:
    case TMaintenanceResult::MaintenanceHours:
      return MaintenanceMessage(fetch.Result, fetch.Error);
    case TMaintenanceResult::Failed:
      break;
  }
  // The note on what was kept is added only when some city was replaced.
  return "字・丁目を取得できませんでした: " + fetch.Error + (fetch.Replaced.empty() ? "" : "\n" + KeptText(fetch));
}

int LocalityFetchSeconds(const std::vector<TCityRef>& cities, int pauseMs) {
  std::set<int> prefectures;
  for (const TCityRef& city : cities) prefectures.insert(city.AreaId);
  // Every distinct AreaId counts one page, even when its cities already have a query. For example,
  // two Tokyo cities and one Osaka city give 2 + 3 × 30 = 92 pages.
  const double pages = static_cast<double>(prefectures.size() + cities.size() * kEstimatedPagesPerCity);
  // With pauseMs 500, 92 × 600 / 1000 = 55.2, which rounds to 55 seconds. An empty list gives 0,
  // which is raised to 1.
  return std::max(1, static_cast<int>(std::lround(pages * (pauseMs + kEstimatedDownloadMs) / 1000.0)));
}
