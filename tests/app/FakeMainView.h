#pragma once

// A window without a toolkit for the tests of TFrmMain: it keeps each
// control's state as the logic and the test set it, records every dialog
// and desktop call in order, answers questions from answers queued before
// the action, and runs posted calls only when the test pumps them.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/DesignedLayout.h"
#include "app/MainView.h"
#include "areadb/Prefectures.h"

class TFakeMainView : public TMainView {
 public:
  // An answer to the next question; whileOpen runs first, as the window's
  // events would while the box is open.
  struct TAnswer {
    TAnswer(TMessageAnswer answer, std::function<void()> whileOpen = {})
        : Answer(answer), WhileOpen(std::move(whileOpen)) {}
    TMessageAnswer Answer;
    std::function<void()> WhileOpen;
  };
  struct TAreaItem {
    std::string Name;
    bool Checked = false;
  };

  // The caption recorded for the save dialog's replace question.
  static constexpr const char* kReplaceQuestion = "(replace question)";

  // The designed state (DesignedLayout()): rdSel1 checked, Cancel
  // disabled; the 47 prefectures unchecked, the bar hidden.
  TFakeMainView() {
    for (const TDesignedControl& designed : DesignedLayout()) {
      if (!designed.Control) continue;
      enabled_[*designed.Control] = designed.Enabled;
      if (designed.Checked) checked_[*designed.Control] = true;
    }
    for (const std::string& name : PrefectureNamesUtf8()) AreaItems.push_back({name, false});
  }

  // Controls.
  bool Checked(TControl control) const override { return checked_.count(control) > 0 && checked_.at(control); }
  void SetChecked(TControl control, bool checked) override {
    if (checked && IsRadioButton(control)) {
      for (auto& [other, otherChecked] : checked_) {
        if (IsRadioButton(other)) otherChecked = false;
      }
    }
    checked_[control] = checked;
  }
  bool Enabled(TControl control) const override { return enabled_.at(control); }
  void SetEnabled(TControl control, bool enabled) override { enabled_[control] = enabled; }
  int PrefectureIndex() const override { return Prefecture; }
  void SetPrefectureIndex(int index) override { Prefecture = index; }
  void SetAreaItems(const std::vector<std::string>& names) override {
    AreaItems.clear();
    for (const std::string& name : names) AreaItems.push_back({name, false});
    SelectedItem = -1;
  }
  int AreaItemCount() const override { return static_cast<int>(AreaItems.size()); }
  bool AreaItemChecked(int row) const override { return AreaItems.at(static_cast<std::size_t>(row)).Checked; }
  void SetAreaItemChecked(int row, bool checked) override {
    AreaItems.at(static_cast<std::size_t>(row)).Checked = checked;
  }
  void SelectAreaItem(int row) override { SelectedItem = row; }
  void FocusAreaList() override { ++ListFocused; }
  void FocusControl(TControl control) override { Focused = control; }
  void SetStatus(const std::string& status, const std::string& status2) override {
    Status = status;
    Status2 = status2;
    Statuses.push_back(status + " | " + status2);
    if (OnStatus) OnStatus();
  }
  void SetProgress(int position, int maximum) override {
    Position = position;
    Maximum = maximum;
  }
  void ShowProgress(bool visible) override { ProgressVisible = visible; }
  void SetTitle(const std::string& title) override { Titles.push_back(title); }
  void Repaint() override {}

  // Dialogs and the desktop.
  TMessageAnswer Message(const TMessage& message) override {
    Shown.push_back(message);
    Log.push_back("message " + message.Caption);
    // A box opened while another is open: the user would meet two at once.
    if (open_ > 0) Nested.push_back(message.Caption);
    ++open_;
    const TMessageAnswer answer = message.YesNo ? NextAnswer() : TMessageAnswer::Ok;
    --open_;
    return answer;
  }
  bool SaveFileName(std::filesystem::path& fileName, TOutputFormat& format) override {
    Proposed.push_back(fileName);
    ProposedFormats.push_back(format);
    Log.push_back("save dialog");
    if (!FileName) return false;
    fileName = *FileName;
    format = FileType;
    return true;
  }
  bool ConfirmReplace(const std::filesystem::path& file) override {
    Shown.push_back({file.string(), kReplaceQuestion, TMessageIcon::Warning, true, true, false});
    Log.push_back(std::string("message ") + kReplaceQuestion);
    if (open_ > 0) Nested.push_back(kReplaceQuestion);
    ++open_;
    const bool yes = NextAnswer() == TMessageAnswer::Yes;
    --open_;
    return yes;
  }
  bool OpenFile(const std::filesystem::path& file) override {
    Log.push_back("open " + file.string());
    return OpenerWorks;
  }
  void EnableJobFileCommands(bool enabled) override { JobFileCommands = enabled; }
  void EnableMapCommand(bool enabled) override { MapCommand = enabled; }
  TWindowPlace WindowPlace() const override { return Place; }
  bool MoveWindowTo(const TWindowPlace& place) override {
    if (!OnScreen(place)) return false;
    Place = place;
    return true;
  }
  int CurrentHour() override { return Clock ? Clock() : Hour; }
  void SetBusyCursor(bool busy) override {
    BusyCursor = busy;
    Log.push_back(busy ? "cursor busy" : "cursor normal");
  }
  void Beep() override { Log.push_back("beep"); }
  void Flash(int count, int intervalMs) override {
    Log.push_back("flash " + std::to_string(count) + " " + std::to_string(intervalMs));
  }
  bool InitializeTaskbar() override { return TaskbarAvailable; }
  void SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) override {
    Log.push_back("taskbar " + std::to_string(completed) + "/" + std::to_string(total));
  }
  void ClearTaskbarProgress() override { Log.push_back("taskbar none"); }
  void Terminate() override {
    ++Terminated;
    Log.push_back("terminate");
  }
  void Close() override { Log.push_back("close"); }

  // The window's thread: the test's own. Calls wait until the test pumps.
  void Post(std::function<void()> call) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(call));
    arrived_.notify_all();
  }
  void ProcessPendingEvents() override { RunPosted(); }
  void ProcessPendingEventsWithoutInput() override { RunPosted(); }

  // Runs the calls posted so far, and those they post, in order.
  void RunPosted() {
    while (RunOne(std::chrono::milliseconds(0))) {
    }
  }
  // Runs posted calls as they arrive until done() holds; false when it
  // still does not after the time-out.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      RunOne(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The captions of the message boxes shown, in order.
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const TMessage& message : Shown) captions.push_back(message.Caption);
    return captions;
  }

  // The state of the controls that have no getter in the interface.
  int Prefecture = 0;
  std::vector<TAreaItem> AreaItems;
  int SelectedItem = -1;
  int ListFocused = 0;
  std::string Status;
  std::string Status2;
  int Position = 0;
  int Maximum = 100;
  bool ProgressVisible = false;
  bool BusyCursor = false;
  std::optional<TControl> Focused;  // the control last given the focus
  bool JobFileCommands = false;
  bool MapCommand = false;
  TWindowPlace Place{100, 100};

  // Set by the test.
  std::deque<TAnswer> Answers;                    // none left: No
  std::optional<std::filesystem::path> FileName;  // the save dialog's answer; empty: cancelled
  TOutputFormat FileType = TOutputFormat::Csv;    // the file type chosen in it
  bool OpenerWorks = true;
  bool TaskbarAvailable = true;
  int Hour = 12;
  std::function<int()> Clock;      // when set, the hour comes from here
  std::function<void()> OnStatus;  // runs after the labels changed
  // Whether the window at a place would be on a screen.
  std::function<bool(const TWindowPlace&)> OnScreen = [](const TWindowPlace&) { return true; };

  // Recorded.
  std::vector<TMessage> Shown;
  std::vector<std::filesystem::path> Proposed;
  std::vector<TOutputFormat> ProposedFormats;
  std::vector<std::string> Log;       // dialogs and desktop calls, in order
  std::vector<std::string> Statuses;  // "lblStatus | lblStatus2", each time they change
  std::vector<std::string> Titles;    // the window's captions, as set
  int Terminated = 0;
  std::vector<std::string> Nested;  // captions of boxes opened over another

 private:
  int open_ = 0;  // message boxes open
  TMessageAnswer NextAnswer() {
    if (Answers.empty()) return TMessageAnswer::No;
    TAnswer answer = std::move(Answers.front());
    Answers.pop_front();
    if (answer.WhileOpen) answer.WhileOpen();
    return answer.Answer;
  }

  // Runs one posted call, waiting up to wait for one; false when none came.
  bool RunOne(std::chrono::milliseconds wait) {
    std::function<void()> call;
    {
      std::unique_lock lock(mutex_);
      if (!arrived_.wait_for(lock, wait, [this] { return !posted_.empty(); })) return false;
      call = std::move(posted_.front());
      posted_.pop_front();
    }
    call();
    return true;
  }

  std::map<TControl, bool> checked_;
  std::map<TControl, bool> enabled_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> posted_;
};
