#pragma once

// The command line's side of a maintenance command: its progress goes to the
// error stream as the fetch command's does, rejected statements too.

#include <functional>
#include <ostream>
#include <utility>

#include "areadb/Maintenance.h"

class TCliMaintenanceHost : public TMaintenanceHost {
 public:
  // currentHour: the local hour; empty, no hour is refused.
  TCliMaintenanceHost(std::ostream& out, std::ostream& err, bool live, std::function<int()> currentHour)
      : out_(out), err_(err), live_(live), currentHour_(std::move(currentHour)) {}
  ~TCliMaintenanceHost() override;

  void ProgressRange(int) override { position_ = 0; }
  int ProgressStep() override { return ++position_; }
  void ProgressReset() override { position_ = 0; }
  void Status(const std::string& text) override;
  void Done() override { out_ << "終了" << std::endl; }
  void Rejected(const std::string& statement) override { err_ << statement << std::endl; }
  int CurrentHour() override { return currentHour_ ? currentHour_() : -1; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool live_;
  std::function<int()> currentHour_;
  bool lineOpen_ = false;
  int position_ = 0;
};
