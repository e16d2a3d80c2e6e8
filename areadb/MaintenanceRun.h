#pragma once

// What the maintenance commands share (areadb/ only): the hold on the
// database while a command writes, and a command's downloads and progress.

#include <string>

#include "areadb/AddressList.h"
#include "areadb/AreaDb.h"
#include "areadb/Maintenance.h"
#include "common/SiteSettings.h"
#include "pages/NetworkPageSource.h"

// A command's hold on the database: one write transaction, rolled back
// unless committed.
class TWriteTransaction {
 public:
  explicit TWriteTransaction(TAreaDb& db) : db_(db) {}
  ~TWriteTransaction();
  TWriteTransaction(const TWriteTransaction&) = delete;
  TWriteTransaction& operator=(const TWriteTransaction&) = delete;

  // False when another connection holds the database for writing.
  bool Begin();
  // Makes the rows visible and folds them into the database file.
  void Commit();

 private:
  TAreaDb& db_;
  bool open_ = false;
};

// A command's address-list pages (its own session and scratch file, the
// pause, the window kept alive while it waits) and its progress.
class TCommandRun {
 public:
  TCommandRun(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host);

  // The address-list search through the command's pages.
  TAddressListSearch& Search() { return search_; }

  bool Stopped() const { return host_.StopFlag != nullptr && *host_.StopFlag; }

  // Steps the bar and shows "取得情報 <position>件/<tail>".
  void Step(const std::string& tail);

  // Runs an insert or update; a row the database refuses (a constraint) is
  // reported with its values (described) and the command goes on. Any other
  // failure (disk full, I/O error, out of memory) ends the command: SQLite
  // may have rolled the whole transaction back already, and every row after
  // it would be written on its own, outside the rebuild.
  void Write(TSqlStatement& statement, const std::string& described);

  // The result of a command whose page could not be read: the site cannot
  // be reached, the page was refused or the scratch file cannot be written
  // (error says so, naming what, the city or prefecture being read, and
  // kept, what was left as it was), or the command was stopped (which
  // counts first: a stopped command is Stopped, whatever its last page).
  TMaintenanceResult Incomplete(std::string& error, const std::string& whatUtf8,
                                const std::string& kept = "エリアデータベースは変更していません。");

 private:
  TAreaDb& db_;
  TMaintenanceHost& host_;
  TSiteSettings site_;
  TNetworkPageSource pages_;
  TAddressListSearch search_;
};

// A text value as SQL shows it, for the report of a refused row (UTF-8).
std::string QuotedSql(const std::string& sjis);

// Runs command; an error it throws becomes Failed with its message.
template <typename Command>
TMaintenanceResult Guarded(std::string& error, Command command) {
  try {
    return command();
  } catch (const std::exception& e) {
    error = e.what();
    return TMaintenanceResult::Failed;
  }
}
