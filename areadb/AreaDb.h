#pragma once

// The area database: an SQLite file db/msr_data.db in the installation
// folder with the prefectures (T01_AREA), their cities (T02_CITY) and the
// cities' localities (T03_LOCAL). Text is stored as UTF-8; everything that
// leaves this layer is CP932.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A database error, with SQLite's message (UTF-8) and result code.
class TAreaDbError : public std::runtime_error {
 public:
  explicit TAreaDbError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  // SQLite's extended result code; 0 when the error did not come from a statement.
  int Code() const { return code_; }
  // True when the row broke a constraint (a key, NOT NULL, a trigger's
  // RAISE): the statement was refused, nothing else went wrong.
  bool RejectedByConstraint() const;

 private:
  int code_;
};

// The area database of the installation: AppDir() / "db/msr_data.db".
std::filesystem::path AreaDbPath();

// One open connection. Statements wait up to a few seconds for a lock held
// by another process before they fail.
//
// The file is kept in write-ahead-log mode, so readers (the window's area
// list, the command line's list and jobs, in any process) go on reading the
// last committed tables while a maintenance command writes. The log
// (msr_data.db-wal, with its index msr_data.db-shm) is folded into the file
// and removed when the last connection closes, and after each completed
// rebuild; the database file alone then holds everything committed.
class TAreaDb {
 public:
  enum class TOpen { Existing, Create };
  // Opens the file; Existing fails (TAreaDbError) when it is not there.
  explicit TAreaDb(const std::filesystem::path& file, TOpen mode = TOpen::Existing);
  ~TAreaDb();
  TAreaDb(const TAreaDb&) = delete;
  TAreaDb& operator=(const TAreaDb&) = delete;

  sqlite3* Handle() const { return db_; }
  // Runs statements that take no values and return no rows.
  void Execute(const char* sql);
  // Begins a write transaction; false when another connection holds the
  // database for writing. Another process's look (AreaDbBusy) holds it for
  // an instant, so this waits a moment before it gives up.
  bool TryBeginWrite();
  // True while a transaction is open. After a failed statement, false means
  // SQLite has rolled the whole transaction back on its own.
  bool InTransaction() const;
  // Copies what the log holds into the database file (best effort: readers
  // still on older pages keep them in the log).
  void Checkpoint();

 private:
  sqlite3* db_ = nullptr;
};

// A prepared statement. Bind values by 1-based index; Step() moves to the
// next row and says whether there is one. A NULL column reads as "".
class TSqlStatement {
 public:
  TSqlStatement(TAreaDb& db, std::string_view sql);
  ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  void BindInt(int index, long long value);
  void BindTextUtf8(int index, std::string_view utf8);
  bool Step();
  void Reset();
  std::string ColumnUtf8(int column) const;
  // The column as CP932 text.
  std::string ColumnSjis(int column) const;
  // Appends the column as CP932 text to out.
  void AppendColumnSjis(std::string& out, int column) const;

 private:
  void Check(int rc, const char* what) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Creates the three tables and their indexes in an empty database.
void CreateAreaSchema(TAreaDb& db);
