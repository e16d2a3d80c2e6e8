#include "areadb/MaintenanceRun.h"

#include "common/CodePage.h"
#include "common/DataFolders.h"
#include "common/PageText.h"

TWriteTransaction::~TWriteTransaction() {
  if (!open_) return;
  try {
    db_.Execute("ROLLBACK");
  } catch (const TAreaDbError&) {
    // The connection has rolled back already when the rollback itself fails.
  }
}

bool TWriteTransaction::Begin() {
  open_ = db_.TryBeginWrite();
  return open_;
}

void TWriteTransaction::Commit() {
  db_.Execute("COMMIT");
  open_ = false;
  // The new tables into the database file itself, so that a copy of the
  // file alone has them while this connection stays open.
  db_.Checkpoint();
}

TCommandRun::TCommandRun(TAreaDb& db, const TSiteSettings& site, TMaintenanceHost& host)
    : db_(db),
      host_(host),
      site_(site),
      // The command's own scratch file in the data folders, removed when
      // the command ends.
      pages_(site_, EffectivePauseMs(site_, {site_.YamatoAddressHost}), DataFolders().Scratch, host.StopFlag),
      search_(pages_, site_.YamatoAddressHost) {
  // The window runs a command on its own thread: it keeps handling
  // events while a download or a pause waits.
  pages_.SetWhileWaiting([this] { host_.ProcessPendingEvents(); });
}

void TCommandRun::Step(const std::string& tail) {
  const int position = host_.ProgressStep();
  host_.Status("取得情報 " + std::to_string(position) + "件/" + tail);
  host_.ProcessPendingEvents();
}

void TCommandRun::Write(TSqlStatement& statement, const std::string& described) {
  try {
    statement.Step();
  } catch (const TAreaDbError& e) {
    if (!e.RejectedByConstraint() || !db_.InTransaction()) throw;
    host_.Rejected(described + " -- " + e.what());
  }
  statement.Reset();
}

TMaintenanceResult TCommandRun::Incomplete(std::string& error, const std::string& whatUtf8, const std::string& kept) {
  // A stop the user asked for is what ended the command, whatever the page
  // that came meanwhile (a download may not heed it before it starts).
  if (Stopped()) return TMaintenanceResult::Stopped;
  if (!search_.LastRefusal().empty()) {
    error = RefusedPageError(whatUtf8, search_.LastRefusal(), kept);
    return TMaintenanceResult::Failed;
  }
  switch (search_.LastFailure()) {
    case TPageLoad::FileFailed:
      error = pages_.FileFailure();
      return TMaintenanceResult::Failed;
    case TPageLoad::Unreachable:
      return TMaintenanceResult::SiteUnreachable;
    case TPageLoad::Loaded:
    case TPageLoad::Cancelled:
      break;
  }
  return TMaintenanceResult::Stopped;
}

std::string QuotedSql(const std::string& sjis) { return "'" + ReplaceText(Cp932ToUtf8(sjis), "'", "''") + "'"; }
