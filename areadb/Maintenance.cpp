// The maintenance commands. Pages of the address-list search, as lines of
// Shift_JIS text (no conversion):
//   prefecture page  ?ACTID=JSP_SNAL0000&KEN=<1-47>&SHF=1
//       a line opening "<td" that contains "AddressListSearch" links a city
//   city page        ?<CityValue>
//       a line opening "<p>" that contains "AddressListSearch" links a town
//   town page        ?<the town link's query>
//       a line opening "<a " that contains "AddressListSearch" links a
//       locality of the town; without one the town is a locality itself
// A link's query is the text after its first "?" up to the next '"'; its
// name is the line without tags.

#include "areadb/Maintenance.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "common/CodePage.h"
#include "common/DataFolders.h"
#include "common/MaintenanceHours.h"
#include "common/PageText.h"
#include "common/PathText.h"
#include "common/SiteSettings.h"
#include "common/TextLines.h"
#include "pages/NetworkPageSource.h"

namespace {

constexpr int kPrefectures = 47;

// A command's hold on the database: one write transaction, rolled back
// unless committed.
class TWriteTransaction {
 public:
  explicit TWriteTransaction(TAreaDb& db) : db_(db) {}
  ~TWriteTransaction() {
    if (!open_) return;
    try {
      db_.Execute("ROLLBACK");
    } catch (const TAreaDbError&) {
      // The connection has rolled back already when the rollback itself fails.
    }
  }
  TWriteTransaction(const TWriteTransaction&) = delete;
  TWriteTransaction& operator=(const TWriteTransaction&) = delete;

  // False when another connection holds the database for writing.
  bool Begin() {
    open_ = db_.TryBeginWrite();
    return open_;
  }
  void Commit() {
    db_.Execute("COMMIT");
    open_ = false;
    // The new tables into the database file itself, so that a copy of the
    // file alone has them while this connection stays open.
    db_.Checkpoint();
  }

 private:
  TAreaDb& db_;
  bool open_ = false;
};

bool OpensWith(const std::string& line, const char* mark) { return Trim(line).compare(0, 3, mark) == 0; }

bool IsLinkLine(const std::string& line, const char* mark) {
  return OpensWith(line, mark) && SjisContains(line, "AddressListSearch");
}

// The text after the first "?" of the trimmed line up to the next '"'.
std::string LinkQuery(const std::string& line) {
  const std::string trimmed = Trim(line);
  const std::size_t question = SjisFind(trimmed, "?");
  if (question == std::string::npos) return {};
  const std::size_t quote = SjisFind(trimmed, "\"", question + 1);
  if (quote == std::string::npos) return {};
  return trimmed.substr(question + 1, quote - question - 1);
}

std::string LinkName(const std::string& line) { return Trim(StripTags(Trim(line))); }

// Why a command stops at a page without the links that every page of its
// kind has: the site answered with something else (its maintenance page, an
// error page, a changed layout), and rebuilding from it would empty tables.
std::string NoLinksError(const char* page, const char* links, const std::string& querySjis) {
  return std::string(page) + "に" + links + "へのリンクがありません: /sneko2/AddressListSearch?" +
         Cp932ToUtf8(querySjis) + "\n相手先サイトのメンテナンス中か、ページの形式が変わった可能性があります。" +
         "\nエリアデータベースは変更していません。";
}

std::string Quoted(const std::string& sjis) { return "'" + ReplaceText(Cp932ToUtf8(sjis), "'", "''") + "'"; }

// Downloads and progress shared by the commands.
class TCommandRun {
 public:
  TCommandRun(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host)
      : db_(db),
        host_(host),
        site_(site),
        // The command's own scratch file in the data folders, removed when
        // the command ends.
        pages_(site_, EffectivePauseMs(site_, {site_.YamatoAddressHost}), DataFolders().Scratch, host.StopFlag) {
    // The window runs a command on its own thread: it keeps handling
    // events while a download or a pause waits.
    pages_.SetWhileWaiting([this] { host_.ProcessPendingEvents(); });
  }

  // The lines of an address-list page; false when the site cannot be
  // reached or the command was stopped (then nothing more is downloaded).
  bool Page(const std::string& query, TStringList& lines) {
    const std::string url = "http://" + site_.YamatoAddressHost + "/sneko2/AddressListSearch?" + query;
    const TPageLoad load = pages_.GetPage(url, lines);
    if (load == TPageLoad::Unreachable) unreachable_ = true;
    if (load == TPageLoad::FileFailed) fileFailed_ = true;
    return load == TPageLoad::Loaded;
  }

  bool Stopped() const { return host_.StopFlag != nullptr && *host_.StopFlag; }

  // Steps the bar and shows "取得情報 <position>件/<tail>".
  void Step(const std::string& tail) {
    const int position = host_.ProgressStep();
    host_.Status("取得情報 " + std::to_string(position) + "件/" + tail);
    host_.ProcessPendingEvents();
  }

  // Runs an insert or update; a row the database refuses (a constraint) is
  // reported with its values and the command goes on. Any other failure
  // (disk full, I/O error, out of memory) ends the command: SQLite may have
  // rolled the whole transaction back already, and every row after it would
  // be written on its own, outside the rebuild.
  void Write(TSqlStatement& statement, const std::string& described) {
    try {
      statement.Step();
    } catch (const TAreaDbError& e) {
      if (!e.RejectedByConstraint() || !db_.InTransaction()) throw;
      host_.Rejected(described + " -- " + e.what());
    }
    statement.Reset();
  }

  // The result of a command that did not complete.
  TMaintenanceResult Incomplete(std::string& error) {
    if (fileFailed_) {
      error = pages_.FileFailure();
      return TMaintenanceResult::Failed;
    }
    return unreachable_ ? TMaintenanceResult::SiteUnreachable : TMaintenanceResult::Stopped;
  }

 private:
  TAreaDb& db_;
  TMaintenanceHost& host_;
  TSiteSettings site_;
  TNetworkPageSource pages_;
  bool unreachable_ = false;
  bool fileFailed_ = false;
};

// Makes a rebuild's rows visible, says "終了" and clears the progress.
TMaintenanceResult Completed(TWriteTransaction& transaction, TMaintenanceHost& host) {
  transaction.Commit();
  host.Done();
  host.ProgressReset();
  host.Status("");
  return TMaintenanceResult::Done;
}

template <typename Command>
TMaintenanceResult Guarded(std::string& error, Command command) {
  try {
    return command();
  } catch (const std::exception& e) {
    error = e.what();
    return TMaintenanceResult::Failed;
  }
}

}  // namespace

TMaintenanceResult UpdateCities(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host, std::string& error) {
  return Guarded(error, [&] {
    if (InMaintenanceHours(host.CurrentHour())) return TMaintenanceResult::MaintenanceHours;
    TWriteTransaction transaction(db);
    if (!transaction.Begin()) return TMaintenanceResult::Busy;
    host.ProgressRange(kPrefectures);
    host.Status("ホームページ接続中...");

    // Codes and positions come from the delivered data or AR3; no page
    // carries them, so a city still listed keeps its own.
    std::map<std::pair<long long, std::string>, std::tuple<std::string, std::string, std::string>> kept;
    {
      TSqlStatement old(db, "SELECT AreaID, CityName, CityCode, CityLat, CityLon FROM T02_CITY");
      while (old.Step()) {
        kept[{std::stoll(old.ColumnUtf8(0)), old.ColumnUtf8(1)}] = {old.ColumnUtf8(2), old.ColumnUtf8(3),
                                                                    old.ColumnUtf8(4)};
      }
    }
    db.Execute("DELETE FROM T02_CITY");

    TCommandRun run(db, site, host);
    TSqlStatement insert(db,
                         "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityValue, CityCode, CityLat, CityLon) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int prefecture = 1; prefecture <= kPrefectures; ++prefecture) {
      TStringList lines;
      const std::string pageQuery = "ACTID=JSP_SNAL0000&KEN=" + std::to_string(prefecture) + "&SHF=1";
      if (!run.Page(pageQuery, lines)) return run.Incomplete(error);
      int cityId = 0;
      for (const std::string& line : lines) {
        if (!IsLinkLine(line, "<td")) continue;
        ++cityId;
        const std::string name = Cp932ToUtf8(LinkName(line));
        const std::string query = Cp932ToUtf8(LinkQuery(line));
        const auto old = kept.find({prefecture, name});
        insert.BindInt(1, prefecture);
        insert.BindInt(2, cityId);
        insert.BindTextUtf8(3, name);
        insert.BindTextUtf8(4, query);
        if (old != kept.end()) {
          insert.BindTextUtf8(5, std::get<0>(old->second));
          insert.BindTextUtf8(6, std::get<1>(old->second));
          insert.BindTextUtf8(7, std::get<2>(old->second));
        }
        run.Write(insert, "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityValue) VALUES (" +
                              std::to_string(prefecture) + ", " + std::to_string(cityId) + ", " +
                              Quoted(LinkName(line)) + ", " + Quoted(LinkQuery(line)) + ")");
        host.ProcessPendingEvents();
      }
      if (cityId == 0) {
        error = NoLinksError("都道府県のページ", "市区町村", pageQuery);
        return TMaintenanceResult::Failed;
      }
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
    {
      TSqlStatement cities(db, "SELECT AreaID, CityID, CityValue FROM T02_CITY ORDER BY AreaID, CityID");
      while (cities.Step()) {
        entries.push_back(cities.ColumnSjis(0) + "," + cities.ColumnSjis(1) + "," + cities.ColumnSjis(2));
      }
    }
    db.Execute("DELETE FROM T03_LOCAL");
    host.ProgressRange(static_cast<int>(entries.size()));
    host.Status("ホームページ接続中...");

    TCommandRun run(db, site, host);
    TSqlStatement insert(db, "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (?, ?, ?, ?)");
    const auto addLocality = [&](const std::string& area, const std::string& city, const std::string& name,
                                 const std::string& value) {
      insert.BindInt(1, std::stoll(area));
      insert.BindInt(2, std::stoll(city));
      insert.BindTextUtf8(3, Cp932ToUtf8(name));
      insert.BindTextUtf8(4, Cp932ToUtf8(value));
      run.Write(insert, "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (" + area + ", " + city +
                            ", " + Quoted(name) + ", " + Quoted(value) + ")");
      host.ProcessPendingEvents();
    };
    // A town's localities are the links of its page, or the town itself.
    const auto addLocalities = [&](const std::string& query, const std::string& town, const std::string& city,
                                   const std::string& area) {
      TStringList lines;
      if (!run.Page(query, lines)) return false;
      bool linked = false;
      for (const std::string& line : lines) {
        if (!IsLinkLine(line, "<a ")) continue;
        linked = true;
        addLocality(area, city, town + LinkName(line), LinkQuery(line));
      }
      if (!linked) {
        const std::size_t tail = SjisFind(query, "&SIK_KN=");
        addLocality(area, city, town, tail == std::string::npos ? query : query.substr(tail));
      }
      return true;
    };

    const std::string tail = std::to_string(entries.size()) + "件 処理中...";
    for (const std::string& entry : entries) {
      TStringList pieces;
      SplitText(entry, ",", pieces);
      if (pieces.size() == 3) {
        TStringList lines;
        if (!run.Page(pieces[2], lines)) return run.Incomplete(error);
        bool anyTown = false;
        for (const std::string& line : lines) {
          if (!IsLinkLine(line, "<p>")) continue;
          anyTown = true;
          if (!addLocalities(LinkQuery(line), LinkName(line), pieces[1], pieces[0])) return run.Incomplete(error);
          host.ProcessPendingEvents();
        }
        if (!anyTown) {
          error = NoLinksError("市区町村のページ", "町域", pieces[2]);
          return TMaintenanceResult::Failed;
        }
      }
      run.Step(tail);
      if (run.Stopped()) return TMaintenanceResult::Stopped;
    }
    return Completed(transaction, host);
  });
}

TMaintenanceResult LoadCityCodes(TAreaDb& db, TMaintenanceHost& host, std::string& error) {
  return Guarded(error, [&] {
    TStringList lines;
    const std::filesystem::path file = DataFolders().Delivered / "siku.txt";
    if (!LoadLines(file, lines)) {
      error = PathToUtf8(file) + " を読めません。";
      return TMaintenanceResult::Failed;
    }
    TWriteTransaction transaction(db);
    if (!transaction.Begin()) return TMaintenanceResult::Busy;
    host.ProgressRange(static_cast<int>(lines.size()));

    TCommandRun run(db, TSiteSettings{}, host);
    TSqlStatement find(db, "SELECT AreaID FROM T02_CITY WHERE AreaID = ? AND CityName = ?");
    TSqlStatement update(db, "UPDATE T02_CITY SET CityCode = ? WHERE AreaID = ? AND CityName = ?");
    const std::string tail = std::to_string(lines.size()) + "件 処理中...";
    for (const std::string& line : lines) {
      TStringList fields;
      SplitText(RemoveText(Trim(line), "\""), ",", fields);
      // A prefecture number that is not a whole number matches no city.
      const bool wholeNumber =
          !fields.empty() && !fields[0].empty() && fields[0].size() <= 9 &&
          std::all_of(fields[0].begin(), fields[0].end(), [](char c) { return c >= '0' && c <= '9'; });
      if (fields.size() == 3 && wholeNumber) {
        const long long areaId = std::stoll(fields[0]);
        find.BindInt(1, areaId);
        find.BindTextUtf8(2, Cp932ToUtf8(fields[1]));
        const bool listed = find.Step();
        find.Reset();
        if (listed) {
          update.BindTextUtf8(1, Cp932ToUtf8(fields[2]));
          update.BindInt(2, areaId);
          update.BindTextUtf8(3, Cp932ToUtf8(fields[1]));
          run.Write(update, "UPDATE T02_CITY SET CityCode = " + Quoted(fields[2]) +
                                " WHERE AreaID = " + Cp932ToUtf8(fields[0]) + " AND CityName = " + Quoted(fields[1]));
        }
      }
      run.Step(tail);
      if (run.Stopped()) return TMaintenanceResult::Stopped;
    }
    transaction.Commit();
    return TMaintenanceResult::Done;
  });
}

bool AreaDbBusy(TAreaDb& db) {
  if (!db.TryBeginWrite()) return true;
  db.Execute("ROLLBACK");
  return false;
}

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
