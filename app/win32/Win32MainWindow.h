#pragma once

// The main window drawn with the Win32 API: the controls at their designed
// places and sizes (pixels at 96 DPI, scaled to the window's DPI), the
// dialogs, the busy cursor, the taskbar progress. It hands every click and
// toggle to TFrmMain, which decides everything else. Calls posted from any
// thread reach the window's thread as one private message each and run
// there in order, also while a message box pumps the window's messages.

#include <windows.h>

#include <uxtheme.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/DesignedLayout.h"
#include "app/FrmMain.h"
#include "app/MainView.h"
#include "app/win32/WindowDpi.h"

class TWin32MainWindow : public TMainView {
 public:
  // Creates the window and its controls, hidden, then the window's logic
  // (FormCreate).
  TWin32MainWindow();
  // The logic goes first (it waits for its jobs), then the window.
  ~TWin32MainWindow() override;
  TWin32MainWindow(const TWin32MainWindow&) = delete;
  TWin32MainWindow& operator=(const TWin32MainWindow&) = delete;

  // Brings the window of the copy that is already running to the front,
  // restored if it was minimised.
  static void BringRunningCopyToFront();

  // The window's logic.
  TFrmMain& Form() { return *form_; }
  // The top-level window.
  HWND Window() const { return hwnd_; }
  // The control named name in the design ("chkArea", "grp01", "lblStatus",
  // "btnUpdateArea", ...); null when there is none.
  HWND Find(std::string_view name) const;
  // The tooltip control that shows a status label's whole text while the
  // label shows it elided.
  HWND StatusTips() const { return statusTips_; }

  // Shows the window; the logic's after-show step follows once it is up.
  void Show(int showCommand = SW_SHOWNORMAL);
  // Handles msg as the window's keyboard interface (Tab, arrows, the "&"
  // accelerators); true when msg needs nothing more.
  bool PreTranslate(MSG& msg);
  // Handles the queued messages numbered low to high (0, 0: all); false
  // when the program is ending (the quit is left for the message loop).
  bool DispatchPending(UINT low, UINT high);
  // Runs the message loop until the program ends; returns the exit code.
  int Run();

  // The view the logic drives (TMainView), drawn with Win32.
  bool Checked(TControl control) const override;
  void SetChecked(TControl control, bool checked) override;
  bool Enabled(TControl control) const override;
  void SetEnabled(TControl control, bool enabled) override;
  int PrefectureIndex() const override;
  void SetPrefectureIndex(int index) override;
  void SetAreaItems(const std::vector<std::string>& names) override;
  int AreaItemCount() const override;
  bool AreaItemChecked(int row) const override;
  void SetAreaItemChecked(int row, bool checked) override;
  void SelectAreaItem(int row) override;
  void FocusAreaList() override;
  void FocusControl(TControl control) override;
  void SetStatus(const std::string& status, const std::string& status2) override;
  void SetProgress(int position, int maximum) override;
  void ShowProgress(bool visible) override;
  void SetTitle(const std::string& title) override;
  void Repaint() override;
  TMessageAnswer Message(const TMessage& message) override;
  bool SaveFileName(std::filesystem::path& fileName, TOutputFormat& format) override;
  bool ConfirmReplace(const std::filesystem::path& file) override;
  bool OpenFile(const std::filesystem::path& file) override;
  void EnableJobFileCommands(bool enabled) override;
  void EnableMapCommand(bool enabled) override;
  TWindowPlace WindowPlace() const override;
  bool MoveWindowTo(const TWindowPlace& place) override;
  int CurrentHour() override;
  void SetBusyCursor(bool busy) override;
  void Beep() override;
  void Flash(int count, int intervalMs) override;
  bool InitializeTaskbar() override;
  void SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) override;
  void ClearTaskbarProgress() override;
  void Post(std::function<void()> call) override;
  void ProcessPendingEvents() override;
  void ProcessPendingEventsWithoutInput() override;
  void Terminate() override;
  void Close() override;

  // The check mark's square and the gap after it, in lstArea's items (at
  // 96 DPI).
  static constexpr int kCheckWidth = 16;
  // lstArea's items' height (at 96 DPI).
  static constexpr int kAreaItemHeight = 16;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK AreaListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The child-window id of the designed control named name; 0 for none.
  static int ControlId(std::string_view name);
  // The designed control whose child-window id is id, or null.
  static const TDesignedControl* DesignedOfId(int id);
  void CreateControls();
  // Lays the controls out for dpi: the fonts, every control's place and
  // size, the list's items, the status labels; at creation and whenever
  // the window moves to a screen of another DPI.
  void LayOut(UINT dpi);
  // The control named name as laid out, in client pixels.
  RECT PlaceOf(std::string_view name) const;
  void CreateWindowMenu();
  void OnCommand(int id, int code);
  void OnComboCommand(int code, void (TFrmMain::*handler)());
  void OnContextMenu(LPARAM at);
  // Runs the window menu's command id; false when id is none of them.
  bool RunWindowCommand(unsigned id);
  void RunHandler(void (TFrmMain::*handler)());
  // Shows the focused control's focus mark (the system hides it until a
  // key is pressed).
  void ShowFocusMark();
  void RunPosted();
  HWND Control(TControl control) const;
  void DrawAreaItem(const DRAWITEMSTRUCT& item) const;
  void ToggleAreaItem(int row);
  void SetLabel(std::string_view name, const std::string& text);

  HWND hwnd_ = nullptr;
  HWND statusTips_ = nullptr;
  // The window menu's commands as a popup (right click, Shift+F10, the
  // menu key); the system menu holds them too.
  HMENU windowMenu_ = nullptr;
  // Every control by its design name, those the logic addresses also by
  // their TControl, and the radio buttons in order.
  std::map<std::string, HWND, std::less<>> controls_;
  std::map<TControl, HWND> byControl_;
  std::vector<HWND> radios_;
  // The window's DPI, and the designed layout with room for the radio
  // buttons' captions in designed pixels, as the controls are laid out.
  TWindowDpi dpi_;
  std::vector<TDesignedControl> laidOut_;
  HFONT formFont_ = nullptr;
  HFONT listFont_ = nullptr;
  // Each status label's whole text, elided again when the window's DPI
  // changes.
  std::map<std::string, std::string, std::less<>> statusTexts_;
  // lstArea's check marks in the look of the system's check boxes; null
  // without visual styles.
  HTHEME checkTheme_ = nullptr;
  bool busy_ = false;
  bool shown_ = false;
  // The control that had the focus when the window was last deactivated.
  HWND lastFocus_ = nullptr;
  // cmbArea's item the logic last knew of, by its own choice or the
  // user's: choosing it again runs nothing.
  int prefectureChosen_ = 0;
  // cmbArea's list is open: its selection moves with the arrow keys, and
  // only its closing chooses.
  bool prefectureListOpen_ = false;

  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;

  std::unique_ptr<TFrmMain> form_;
};
