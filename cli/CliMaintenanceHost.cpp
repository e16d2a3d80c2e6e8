/*
 * Prints a maintenance command's status to the error stream, overwriting one live line on a
 * terminal and ending that line on destruction.
 */
#include "cli/CliMaintenanceHost.h"

TCliMaintenanceHost::~TCliMaintenanceHost() {
  if (lineOpen_) err_ << "\n";
}

void TCliMaintenanceHost::Status(const std::string& text) {
  if (text.empty()) return;
  if (live_) {
    err_ << "\r\x1b[K" << text << std::flush;
    lineOpen_ = true;
  } else {
    err_ << text << std::endl;
  }
}
