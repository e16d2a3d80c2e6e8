#pragma once

// What the window's logic (TFrmMain) asks of the window that shows it: the
// controls' states and texts, the dialogs, and the desktop around them.
// Qt draws it in app/qt/, Win32 in app/win32/, and the tests fake it.
//
// Setting a control through the view never runs a handler: the view calls
// a handler only for what the user did.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "worker/output/OutputFormat.h"

// The controls the logic enables, disables, checks or reads, by their names
// in the window's design. The radio buttons, one per kind of listing, are
// numbered on from rdSel1, past every other control, so any number of
// kinds has its own.
enum class TControl {
  chkArea,
  cmbArea,
  lstArea,
  btnAction,
  btnClear,
  btnCancel,
  rdSel1 = 16,
  rdSel2,
  rdSel3,
};

// The radio button of a kind of listing, by its number (ListingKind):
// rdSel1 for 0.
inline TControl RadioButtonOf(int kind) { return static_cast<TControl>(static_cast<int>(TControl::rdSel1) + kind); }

// Whether control is one of the radio buttons (rdSel1, rdSel2, ...).
inline bool IsRadioButton(TControl control) { return control >= TControl::rdSel1; }

enum class TMessageIcon { Information, Question, Warning, Error };
enum class TMessageAnswer { Ok, Yes, No };

// A modal message box; texts are UTF-8.
struct TMessage {
  std::string Text;
  std::string Caption;
  TMessageIcon Icon = TMessageIcon::Information;
  bool YesNo = false;      // Yes and No buttons, else OK
  bool DefaultNo = false;  // No is the default button
  bool Topmost = true;     // shown above all other windows
};

// The box for an error that no handler dealt with: the program's title and
// the error's text (empty for an error that carries none).
inline TMessage ExceptionMessage(const std::string& text) {
  return {.Text = text, .Caption = "ミナセル", .Icon = TMessageIcon::Error, .Topmost = false};
}

// The window's top-left corner on the desktop, in pixels.
struct TWindowPlace {
  int Left = 0;
  int Top = 0;
};

class TMainView {
 public:
  virtual ~TMainView() = default;

  // Whether a check box or radio button (chkArea, rdSel1, ...) is checked.
  virtual bool Checked(TControl control) const = 0;
  // Checks or unchecks it; checking a radio button unchecks the others.
  virtual void SetChecked(TControl control, bool checked) = 0;
  // Whether the user can use a control.
  virtual bool Enabled(TControl control) const = 0;
  // Enables or disables a control.
  virtual void SetEnabled(TControl control, bool enabled) = 0;

  // cmbArea's selected index: 0 all prefectures, 1 to 47 one, -1 none.
  virtual int PrefectureIndex() const = 0;
  // Selects an item of cmbArea (-1: none).
  virtual void SetPrefectureIndex(int index) = 0;

  // Replaces every item of lstArea with names (UTF-8), all unchecked.
  virtual void SetAreaItems(const std::vector<std::string>& names) = 0;
  // How many items lstArea holds.
  virtual int AreaItemCount() const = 0;
  // Whether the item at row carries a check mark.
  virtual bool AreaItemChecked(int row) const = 0;
  // Sets or clears the check mark of the item at row.
  virtual void SetAreaItemChecked(int row, bool checked) = 0;
  // Highlights row (the selected item, not its check mark).
  virtual void SelectAreaItem(int row) = 0;
  // Gives lstArea the keyboard focus.
  virtual void FocusAreaList() = 0;
  // Gives control the keyboard focus, with its focus mark shown.
  virtual void FocusControl(TControl control) = 0;

  // Sets lblStatus and lblStatus2 (UTF-8); each keeps its right edge and
  // never reaches left of grp01's left edge (the area list stays clear): a
  // longer text is elided in the middle, and the whole text is the label's
  // tooltip.
  virtual void SetStatus(const std::string& status, const std::string& status2) = 0;
  // Puts prgBar at position out of 0 to maximum.
  virtual void SetProgress(int position, int maximum) = 0;
  // Shows or hides prgBar.
  virtual void ShowProgress(bool visible) = 0;
  // Sets the window's caption (UTF-8), which the taskbar button shows too.
  virtual void SetTitle(const std::string& title) = 0;
  // Paints the window now, before the handler returns.
  virtual void Repaint() = 0;

  // Shows a modal message box and returns the button pressed.
  virtual TMessageAnswer Message(const TMessage& message) = 0;
  // Runs the save dialog proposing fileName, with one file type per output
  // format (OutputFormats(): label FilterUtf8, pattern "*" + Extension, in
  // that order) and format's selected; false when the user cancels, else
  // fileName holds the chosen path and format the chosen file type. The
  // selected type's extension is the dialog's default one: choosing another
  // type swaps it in the name shown. The dialog asks nothing before an
  // existing file is replaced; the logic asks (ConfirmReplace).
  virtual bool SaveFileName(std::filesystem::path& fileName, TOutputFormat& format) = 0;
  // Asks the save dialog's kind of question before file, which exists, is
  // replaced; No is the default. True for Yes.
  virtual bool ConfirmReplace(const std::filesystem::path& file) = 0;
  // Opens file (or a folder, in the file manager) with the program the
  // desktop associates with it; false when none could be started.
  virtual bool OpenFile(const std::filesystem::path& file) = 0;
  // Enables or disables the window menu's commands for the last job's
  // files: "保存先フォルダを開く" (TFrmMain::OpenOutputFolder) and "ログを開く"
  // (TFrmMain::OpenJobLog). The menu is the one that holds "バージョン情報",
  // opened also with Shift+F10 and the menu key.
  virtual void EnableJobFileCommands(bool enabled) = 0;
  // Enables or disables "地図で見る" (TFrmMain::OpenMap) of the same menu.
  virtual void EnableMapCommand(bool enabled) = 0;
  // Where the window is on the desktop.
  virtual TWindowPlace WindowPlace() const = 0;
  // Moves the window to place when it is then on a screen the user sees
  // (enough of it to be grabbed); otherwise the window stays where it is
  // and the result is false.
  virtual bool MoveWindowTo(const TWindowPlace& place) = 0;
  // The local hour, 0 to 23.
  virtual int CurrentHour() = 0;
  // The busy cursor over the whole program, or the normal one back.
  virtual void SetBusyCursor(bool busy) = 0;
  // The system's question sound.
  virtual void Beep() = 0;
  // Flashes the window's caption and taskbar button count times, every
  // intervalMs milliseconds.
  virtual void Flash(int count, int intervalMs) = 0;

  // Takes hold of the taskbar's progress display; true when it is held.
  virtual bool InitializeTaskbar() = 0;
  // Shows completed out of total on the taskbar button.
  virtual void SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) = 0;
  // Removes the progress from the taskbar button.
  virtual void ClearTaskbarProgress() = 0;

  // Runs call on the window's thread, after the calls posted before it.
  // Any thread may post; calls also run while a message box is open.
  virtual void Post(std::function<void()> call) = 0;
  // Handles what is pending on the window's thread (posted calls, paint,
  // input) and returns.
  virtual void ProcessPendingEvents() = 0;
  // The same without keyboard and mouse input, which stays queued for
  // later: the window is painted and posted calls run, but nothing the
  // user does is handled meanwhile.
  virtual void ProcessPendingEventsWithoutInput() = 0;
  // Ends the program without closing the window first, so that nothing
  // else runs on the way out.
  virtual void Terminate() = 0;
  // Closes the window as the user would (FormCloseQuery decides).
  virtual void Close() = 0;
};
