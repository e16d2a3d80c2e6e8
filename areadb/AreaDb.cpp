#include "areadb/AreaDb.h"

#include <sqlite3.h>

#include "areadb/AreaDbVfs.h"

#include "common/CodePage.h"
#include "common/DataFolders.h"
#include "common/PathText.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;
// How long TryBeginWrite waits for a write lock: a maintenance command holds
// it for minutes, another job's AreaDbBusy for microseconds.
constexpr int kWriteProbeMs = 250;

// What the user reads of a failure to open the database: SQLite's words,
// and for an I/O error (a full disk, an unwritable folder; the log and its
// index are written even to read) what to look at.
std::string OpenFailure(const std::filesystem::path& file, const std::string& message, int code) {
  const int primary = code & 0xFF;
  std::string text = PathToUtf8(file) + ": " + message;
  if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) {
    text += "（ディスクの空きが足りないか、「" + PathToUtf8(file.parent_path()) + "」に書き込めない可能性があります）";
  }
  return text;
}

}  // namespace

std::filesystem::path AreaDbPath() { return DataFolders().AreaData / "msr_data.db"; }

TAreaDb::TAreaDb(const std::filesystem::path& file, TOpen mode) {
  // A connection is only ever used by one thread at a time, so SQLite need
  // not lock around each call.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mode == TOpen::Create ? SQLITE_OPEN_CREATE : 0);
  // SQLite takes file names in UTF-8 on every system.
  const int rc = sqlite3_open_v2(PathToUtf8(file).c_str(), &db_, flags, AreaDbVfsName());
  if (rc != SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
    sqlite3_close(db_);
    db_ = nullptr;
    throw TAreaDbError(OpenFailure(file, message, code), code);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Stored in the file: the first connection turns a database in the older
  // rollback-journal mode into one with a log; later ones find it so.
  try {
    Execute("PRAGMA journal_mode=WAL");
  } catch (const TAreaDbError& error) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw TAreaDbError(OpenFailure(file, error.what(), error.Code()), error.Code());
  }
}

TAreaDb::~TAreaDb() {
  // The last connection to close folds the log into the file and removes it.
  sqlite3_close(db_);
}

void TAreaDb::Execute(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : "error";
    sqlite3_free(error);
    throw TAreaDbError(message, sqlite3_extended_errcode(db_));
  }
}

bool TAreaDb::TryBeginWrite() {
  sqlite3_busy_timeout(db_, kWriteProbeMs);
  const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (rc == SQLITE_BUSY) return false;
  if (rc != SQLITE_OK) throw TAreaDbError(std::string("BEGIN IMMEDIATE: ") + sqlite3_errmsg(db_));
  return true;
}

bool TAreaDb::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void TAreaDb::Checkpoint() { sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); }

bool TAreaDbError::RejectedByConstraint() const { return (code_ & 0xFF) == SQLITE_CONSTRAINT; }

TSqlStatement::TSqlStatement(TAreaDb& db, std::string_view sql) : db_(db.Handle()) {
  Check(sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr), "prepare");
}

TSqlStatement::~TSqlStatement() { sqlite3_finalize(stmt_); }

void TSqlStatement::Check(int rc, const char* what) const {
  if (rc != SQLITE_OK) throw TAreaDbError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

void TSqlStatement::BindInt(int index, long long value) { Check(sqlite3_bind_int64(stmt_, index, value), "bind"); }

void TSqlStatement::BindTextUtf8(int index, std::string_view utf8) {
  Check(sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT), "bind");
}

bool TSqlStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw TAreaDbError(std::string("step: ") + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

void TSqlStatement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string TSqlStatement::ColumnUtf8(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text == nullptr ? std::string()
                         : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string TSqlStatement::ColumnSjis(int column) const {
  std::string text;
  AppendColumnSjis(text, column);
  return text;
}

void TSqlStatement::AppendColumnSjis(std::string& out, int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text != nullptr) {
    AppendUtf8AsCp932(out, std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))));
  }
}

void CreateAreaSchema(TAreaDb& db) {
  db.Execute(
      "BEGIN;"
      "CREATE TABLE T01_AREA (AreaID INTEGER PRIMARY KEY, AreaName TEXT NOT NULL);"
      "CREATE TABLE T02_CITY (AreaID INTEGER NOT NULL, CityID INTEGER NOT NULL, CityName TEXT, CityValue TEXT,"
      " CityCode TEXT, CityLat TEXT, CityLon TEXT, PRIMARY KEY (AreaID, CityID)) WITHOUT ROWID;"
      "CREATE INDEX T02_CITY_AreaName ON T02_CITY (AreaID, CityName);"
      "CREATE TABLE T03_LOCAL (ID INTEGER PRIMARY KEY AUTOINCREMENT, AreaID INTEGER NOT NULL,"
      " CityID INTEGER NOT NULL, LocalName TEXT, LocalValue TEXT);"
      // Covers the area-store work list: the localities of the checked
      // cities are read from the index alone.
      "CREATE INDEX T03_LOCAL_City ON T03_LOCAL (AreaID, CityID, ID, LocalName, LocalValue);"
      "COMMIT;");
}
