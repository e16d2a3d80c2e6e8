#pragma once

// minaseru-cli check [KIND...]: reads one small, known work item of each
// kind (the first city of 東京都; for area stores its first locality) from
// the carriers' sites and reports, per page, the marks the reader relies on
// that were found and missed, and the rows with their empty columns.
// Exit status: 0 every kind gave a row with its key columns and showed its
// marks, 1 a kind did not, 3 a site could not be reached, 4 refused.

#include <ostream>
#include <string>
#include <vector>

#include "areadb/AreaDb.h"
#include "cli/CliRunner.h"

// Checks the kinds named by their command-line names, which the command
// line has checked (none: every kind);
// the report goes to out, refusals and messages to err. Returns the exit status.
int RunSiteCheck(TAreaDb& db, const std::vector<std::string>& kindNames, std::ostream& out, std::ostream& err,
                 const TCliHooks& hooks);
