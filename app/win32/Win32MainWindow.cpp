#include "app/win32/Win32MainWindow.h"

#include <commctrl.h>
#include <imm.h>
#include <uxtheme.h>
#include <vssym32.h>
#include <windowsx.h>

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/DesignedLayout.h"
#include "app/taskbar/TaskbarProgress.h"
#include "app/win32/WideText.h"
#include "app/win32/Win32Dialogs.h"

namespace {

constexpr wchar_t kWindowClass[] = L"TFrmMain";
// The design's WM_AFTERSHOW number. AfterShow arrives through it, as does
// every other call posted to the window.
constexpr UINT kWmRunPosted = WM_USER + 100;

// When a command of the window menu can be used.
enum class TCommandUse {
  Always,
  JobFile,  // opens a file of the last job: enabled once there is one (EnableJobFileCommands)
  Map,      // shows the last job's map: enabled once it has a position (EnableMapCommand)
};
// The window menu's commands, in the system menu and in the popup alike,
// in order; no text: a separator. System-menu ids are below 0xF000 with
// the low four bits clear.
struct TWindowCommand {
  unsigned Id;
  const wchar_t* Text;
  void (TFrmMain::*Handler)();
  TCommandUse Use;
};
const TWindowCommand kWindowCommands[] = {
    {0x0020, L"保存先フォルダを開く", &TFrmMain::OpenOutputFolder, TCommandUse::JobFile},
    {0x0030, L"ログを開く", &TFrmMain::OpenJobLog, TCommandUse::JobFile},
    {0x0040, L"地図で見る", &TFrmMain::OpenMap, TCommandUse::Map},
    {0, nullptr, nullptr, TCommandUse::Always},
    {0x0010, L"バージョン情報", &TFrmMain::ShowVersion, TCommandUse::Always},
};

// Enables or grays the commands of one use in window's system menu and in
// the popup.
void EnableCommands(HWND window, HMENU popup, TCommandUse use, bool enabled) {
  const HMENU systemMenu = GetSystemMenu(window, FALSE);
  for (const TWindowCommand& command : kWindowCommands) {
    if (command.Use != use) continue;
    for (const HMENU menu : {systemMenu, popup}) {
      EnableMenuItem(menu, command.Id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
  }
}

// How much of the title bar a screen must show for the user to grab it.
constexpr int kGrabWidth = 40;
constexpr int kGrabHeight = 8;
// The resource id of the program's icon (minaseru.rc).
constexpr int kIconId = 1;

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

void RegisterWindowClass(WNDPROC procedure) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  // Programs without the icon (the tests) get the system's.
  windowClass.hIcon =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  windowClass.hIconSm =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  // A second window of the process finds the class there already.
  RegisterClassExW(&windowClass);
}

// text as it fits in room pixels across in dc's font: whole, or its
// beginning and its end with "…" between (a path keeps its drive and its
// file name in sight).
std::wstring ElideMiddle(HDC dc, const std::wstring& text, int room) {
  const auto width = [dc](const std::wstring& shown) {
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    return size.cx;
  };
  if (width(text) <= room) return text;
  // kept characters, shared out between the two ends; a surrogate pair
  // stays whole or goes.
  const auto elided = [&text](std::size_t kept) {
    std::size_t front = (kept + 1) / 2;
    std::size_t back = kept / 2;
    if (front > 0 && IS_HIGH_SURROGATE(text[front - 1])) --front;
    if (back > 0 && IS_LOW_SURROGATE(text[text.size() - back])) --back;
    return text.substr(0, front) + L'\u2026' + text.substr(text.size() - back);
  };
  std::size_t fits = 0;
  std::size_t tooMany = text.size();
  while (tooMany - fits > 1) {
    const std::size_t kept = (fits + tooMany) / 2;
    (width(elided(kept)) <= room ? fits : tooMany) = kept;
  }
  return elided(fits);
}

// Whether WM_CONTEXTMENU came from the keyboard (Shift+F10, the menu key):
// at (-1, -1).
bool FromKeyboard(LPARAM at) { return GET_X_LPARAM(at) == -1 && GET_Y_LPARAM(at) == -1; }

// A window's rectangle in the client coordinates of another.
RECT RectIn(HWND window, HWND reference) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The offset of workspace coordinates (the window placement's, which leave
// out the taskbar) from screen coordinates around rect.
POINT WorkspaceOffset(const RECT& rect) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return {monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
}

// Where window is on the screen when shown normally, also while minimised.
RECT NormalRect(HWND window) {
  RECT rect{};
  if (!IsIconic(window)) {
    GetWindowRect(window, &rect);
    return rect;
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  rect = placement.rcNormalPosition;
  const POINT offset = WorkspaceOffset(rect);
  OffsetRect(&rect, offset.x, offset.y);
  return rect;
}

// The error of a handler that did not deal with it, shown in the window.
void ShowError(HWND owner, const std::exception* error) {
  TWin32Dialogs::Message(owner, ExceptionMessage(error != nullptr ? error->what() : ""));
}

}  // namespace

TWin32MainWindow::TWin32MainWindow() {
  RegisterWindowClass(WindowProc);
  // At the designed place, the screen's corner; sized once its DPI is known.
  hwnd_ = CreateWindowExW(0, kWindowClass, L"ミナセル", kWindowStyle, 0, 0, 0, 0, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) throw std::runtime_error("ウィンドウを作成できませんでした。");
  dpi_ = TWindowDpi(DpiOfWindow(hwnd_));
  RECT frame{0, 0, dpi_.Pixels(kFormClientWidth), dpi_.Pixels(kFormClientHeight)};
  AdjustWindowRectForDpi(frame, kWindowStyle, 0, dpi_.Dpi());
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CreateControls();
  LayOut(dpi_.Dpi());
  CreateWindowMenu();
  form_ = std::make_unique<TFrmMain>(*this);
}

void TWin32MainWindow::CreateWindowMenu() {
  const HMENU systemMenu = GetSystemMenu(hwnd_, FALSE);
  AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
  windowMenu_ = CreatePopupMenu();
  for (const TWindowCommand& command : kWindowCommands) {
    // Until a job has written files, there are none to open.
    const UINT flags =
        command.Text == nullptr ? MF_SEPARATOR : MF_STRING | (command.Use != TCommandUse::Always ? MF_GRAYED : 0);
    for (const HMENU menu : {systemMenu, windowMenu_}) AppendMenuW(menu, flags, command.Id, command.Text);
  }
}

void TWin32MainWindow::BringRunningCopyToFront() {
  const HWND running = FindWindowW(kWindowClass, nullptr);
  if (running == nullptr) return;
  if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
  // A program the user just started may hand the foreground on.
  SetForegroundWindow(running);
}

TWin32MainWindow::~TWin32MainWindow() {
  form_.reset();
  {
    std::lock_guard lock(postedMutex_);
    posted_.clear();
  }
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (windowMenu_ != nullptr) DestroyMenu(windowMenu_);
  if (checkTheme_ != nullptr) CloseThemeData(checkTheme_);
  DeleteObject(formFont_);
  DeleteObject(listFont_);
}

HWND TWin32MainWindow::Find(std::string_view name) const {
  const auto found = controls_.find(name);
  return found != controls_.end() ? found->second : nullptr;
}

void TWin32MainWindow::Show(int showCommand) {
  ShowWindow(hwnd_, showCommand);
  ShowFocusMark();
  UpdateWindow(hwnd_);
}

void TWin32MainWindow::ShowFocusMark() {
  // The top-level window hands the state down to every control.
  SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

bool TWin32MainWindow::PreTranslate(MSG& msg) { return hwnd_ != nullptr && IsDialogMessageW(hwnd_, &msg); }

int TWin32MainWindow::Run() {
  MSG msg{};
  BOOL got = 0;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return got == 0 ? static_cast<int>(msg.wParam) : 1;
}

LRESULT CALLBACK TWin32MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<TWin32MainWindow*>(create->lpCreateParams)->hwnd_ = window;
  }
  auto* self = reinterpret_cast<TWin32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // Nothing may unwind through the system's frames: an error that escapes
  // is shown, and the window goes on.
  try {
    return self->HandleMessage(message, wParam, lParam);
  } catch (const std::exception& error) {
    ShowError(window, &error);
  } catch (...) {
    ShowError(window, nullptr);
  }
  return 0;
}

LRESULT TWin32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kWmRunPosted:
      RunPosted();
      return 0;
    case WM_COMMAND:
      // The controls speak up while they are made, before the logic exists.
      if (form_) OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_SYSCOMMAND:
      if (form_ && RunWindowCommand(static_cast<unsigned>(wParam & 0xFFF0))) return 0;
      break;
    case WM_CONTEXTMENU:
      // A control passes it on here; the title bar keeps the system menu.
      if (form_ && (FromKeyboard(lParam) || SendMessageW(hwnd_, WM_NCHITTEST, 0, lParam) == HTCLIENT)) {
        OnContextMenu(lParam);
        return 0;
      }
      break;
    case WM_MEASUREITEM:
      // lstArea's fixed item height, asked for while the list is made.
      if (auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
          item->CtlID == static_cast<UINT>(ControlId("lstArea"))) {
        item->itemHeight = static_cast<UINT>(dpi_.Pixels(kAreaItemHeight));
      }
      return TRUE;
    case WM_DRAWITEM:
      DrawAreaItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DPICHANGED: {
      // Moved to a screen of another DPI: the system suggests the window's
      // rectangle there.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut(HIWORD(wParam));
      return 0;
    }
    case WM_SHOWWINDOW:
      if (wParam && !shown_ && form_) {
        shown_ = true;
        // AfterShow is posted, so it runs once the show has finished.
        form_->FormShow();
      }
      break;
    case WM_ACTIVATE:
      // Keep the keyboard focus on the control that had it, as a dialog does.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else {
        HWND focus = lastFocus_;
        if (focus == nullptr || !IsWindowEnabled(focus) || !IsWindowVisible(focus)) {
          focus = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        }
        if (focus != nullptr) SetFocus(focus);
      }
      return 0;
    case WM_SETCURSOR:
      // The busy cursor over every control of the window, as over the form.
      if (busy_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
      }
      break;
    case WM_CLOSE: {
      bool mayClose = false;
      form_->RunHandler([&] { mayClose = form_->FormCloseQuery(); });
      if (mayClose) {
        // The program ends; the window stays until its object goes, as long
        // as the logic may still need it.
        ShowWindow(hwnd_, SW_HIDE);
        PostQuitMessage(0);
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TWin32MainWindow::RunHandler(void (TFrmMain::*handler)()) {
  form_->RunHandler([this, handler] { ((*form_).*handler)(); });
}

bool TWin32MainWindow::RunWindowCommand(unsigned id) {
  for (const TWindowCommand& command : kWindowCommands) {
    if (command.Handler != nullptr && command.Id == id) {
      RunHandler(command.Handler);
      return true;
    }
  }
  return false;
}

void TWin32MainWindow::OnContextMenu(LPARAM at) {
  POINT corner{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  if (FromKeyboard(at)) {
    // From the keyboard: at the focused control's corner.
    const HWND focus = GetFocus();
    corner = {0, 0};
    if (focus != nullptr && IsChild(hwnd_, focus)) {
      const RECT rect = RectIn(focus, hwnd_);
      corner = {rect.left, rect.top};
    }
    ClientToScreen(hwnd_, &corner);
  }
  if (const UINT id = TWin32Dialogs::PopupMenu(hwnd_, windowMenu_, corner); id != 0) RunWindowCommand(id);
}

void TWin32MainWindow::OnCommand(int id, int code) {
  // Only what the user does reaches a handler: the controls send these
  // notifications for clicks and picks, never for the logic's own changes.
  const TDesignedControl* designed = DesignedOfId(id);
  if (designed == nullptr || designed->Handler == nullptr) return;
  switch (designed->Type) {
    case TControlType::ComboBox:
      OnComboCommand(code, designed->Handler);
      break;
    case TControlType::CheckBox:
    case TControlType::RadioButton:
    case TControlType::PushButton:
      if (code == BN_CLICKED) RunHandler(designed->Handler);
      break;
    default:
      // The list's check marks are toggled by its own messages (AreaListProc).
      break;
  }
}

void TWin32MainWindow::OnComboCommand(int code, void (TFrmMain::*handler)()) {
  // The one combo box, cmbArea: a choice is the list closing on another
  // item than the logic knows of, or an arrow key in the closed box. Each
  // arrow key in the open list changes the selection too; the handler
  // would take the focus and close the list at the first.
  const auto choose = [this, handler] {
    const int index = PrefectureIndex();
    if (index == prefectureChosen_) return;
    prefectureChosen_ = index;
    RunHandler(handler);
  };
  switch (code) {
    case CBN_DROPDOWN:
      prefectureListOpen_ = true;
      break;
    case CBN_SELCHANGE:
      // The system may say so before or after the list closes.
      if (!prefectureListOpen_ && SendMessageW(Find("cmbArea"), CB_GETDROPPEDSTATE, 0, 0) == FALSE) choose();
      break;
    case CBN_SELENDCANCEL:
      // Escape, or a click elsewhere: back to the item the list opened on.
      if (PrefectureIndex() != prefectureChosen_) SendMessageW(Find("cmbArea"), CB_SETCURSEL, prefectureChosen_, 0);
      break;
    case CBN_CLOSEUP:
      prefectureListOpen_ = false;
      choose();
      break;
    default:
      break;
  }
}

LRESULT CALLBACK TWin32MainWindow::AreaListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR data) {
  auto* self = reinterpret_cast<TWin32MainWindow*>(data);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The list selects the item first; a click on its square toggles the
      // mark (each click of a double click too).
      const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
      const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
      if (HIWORD(hit) == 0 && GET_X_LPARAM(lParam) < self->dpi_.Pixels(kCheckWidth)) {
        self->ToggleAreaItem(LOWORD(hit));
      }
      return result;
    }
    case WM_CHAR:
      if (wParam == L' ') {
        self->ToggleAreaItem(static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    case WM_SETFOCUS: {
      // The list takes names, never typing: the input method closes on it.
      const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
      if (const HIMC context = ImmGetContext(list); context != nullptr) {
        ImmSetOpenStatus(context, FALSE);
        ImmReleaseContext(list, context);
      }
      return result;
    }
    case WM_THEMECHANGED:
      if (self->checkTheme_ != nullptr) CloseThemeData(self->checkTheme_);
      self->checkTheme_ = OpenThemeForDpi(list, L"BUTTON", self->dpi_.Dpi());
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(list, AreaListProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

void TWin32MainWindow::ToggleAreaItem(int row) {
  HWND list = Find("lstArea");
  if (!IsWindowEnabled(list) || row < 0 || row >= AreaItemCount()) return;
  SetAreaItemChecked(row, !AreaItemChecked(row));
  RunHandler(FindDesigned("lstArea")->Handler);
}

void TWin32MainWindow::DrawAreaItem(const DRAWITEMSTRUCT& item) const {
  if (item.CtlID != static_cast<UINT>(ControlId("lstArea")) || item.itemID == static_cast<UINT>(-1)) return;
  const HDC dc = item.hDC;
  const bool enabled = IsWindowEnabled(item.hwndItem) != FALSE;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool checked = SendMessageW(item.hwndItem, LB_GETITEMDATA, item.itemID, 0) != 0;

  // The square on the window's colour, the name on the selection's.
  RECT square = item.rcItem;
  square.right = square.left + dpi_.Pixels(kCheckWidth);
  FillRect(dc, &square, GetSysColorBrush(COLOR_WINDOW));
  const int side = dpi_.Pixels(13);
  RECT box{square.left + dpi_.Pixels(1), square.top + (square.bottom - square.top - side) / 2, 0, 0};
  box.right = box.left + side;
  box.bottom = box.top + side;
  if (checkTheme_ != nullptr) {
    const int state = enabled ? (checked ? CBS_CHECKEDNORMAL : CBS_UNCHECKEDNORMAL)
                              : (checked ? CBS_CHECKEDDISABLED : CBS_UNCHECKEDDISABLED);
    DrawThemeBackground(checkTheme_, dc, BP_CHECKBOX, state, &box, nullptr);
  } else {
    DrawFrameControl(dc, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  }

  RECT text = item.rcItem;
  text.left = square.right;
  const bool highlight = selected && enabled;
  FillRect(dc, &text, GetSysColorBrush(highlight ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  const auto length = SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
  std::wstring name(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(name.data()));
  RECT label = text;
  label.left += dpi_.Pixels(2);
  DrawTextW(dc, name.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &text);
}

void TWin32MainWindow::RunPosted() {
  // Each message runs every call waiting, oldest first. A call that opens a
  // message box lets the box's loop run the calls after it, in order.
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) return;
      call = std::move(posted_.front());
      posted_.pop_front();
    }
    call();
  }
}

HWND TWin32MainWindow::Control(TControl control) const {
  const auto found = byControl_.find(control);
  return found != byControl_.end() ? found->second : nullptr;
}

bool TWin32MainWindow::Checked(TControl control) const {
  return SendMessageW(Control(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWin32MainWindow::SetChecked(TControl control, bool checked) {
  if (checked && IsRadioButton(control)) {
    const HWND chosen = Control(control);
    for (HWND radio : radios_) SendMessageW(radio, BM_SETCHECK, radio == chosen ? BST_CHECKED : BST_UNCHECKED, 0);
    return;
  }
  SendMessageW(Control(control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TWin32MainWindow::Enabled(TControl control) const { return IsWindowEnabled(Control(control)) != FALSE; }

void TWin32MainWindow::SetEnabled(TControl control, bool enabled) {
  HWND window = Control(control);
  // A disabled control takes no keys: the focus moves on to the next one.
  if (!enabled && GetFocus() == window) {
    EnableWindow(window, FALSE);
    if (HWND next = GetNextDlgTabItem(hwnd_, window, FALSE); next != nullptr) SetFocus(next);
    return;
  }
  EnableWindow(window, enabled ? TRUE : FALSE);
  if (control == TControl::lstArea) InvalidateRect(window, nullptr, TRUE);
}

int TWin32MainWindow::PrefectureIndex() const {
  const LRESULT index = SendMessageW(Find("cmbArea"), CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void TWin32MainWindow::SetPrefectureIndex(int index) {
  SendMessageW(Find("cmbArea"), CB_SETCURSEL, index, 0);
  prefectureChosen_ = index;
}

void TWin32MainWindow::SetAreaItems(const std::vector<std::string>& names) {
  HWND list = Find("lstArea");
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : names) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(name).c_str()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

int TWin32MainWindow::AreaItemCount() const {
  return static_cast<int>(SendMessageW(Find("lstArea"), LB_GETCOUNT, 0, 0));
}

// An item's check mark is its item data: 1 checked, 0 not.
bool TWin32MainWindow::AreaItemChecked(int row) const {
  return SendMessageW(Find("lstArea"), LB_GETITEMDATA, row, 0) == 1;
}

void TWin32MainWindow::SetAreaItemChecked(int row, bool checked) {
  HWND list = Find("lstArea");
  SendMessageW(list, LB_SETITEMDATA, row, checked ? 1 : 0);
  RECT item{};
  if (SendMessageW(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
    InvalidateRect(list, &item, FALSE);
  }
}

void TWin32MainWindow::SelectAreaItem(int row) { SendMessageW(Find("lstArea"), LB_SETCURSEL, row, 0); }

void TWin32MainWindow::FocusAreaList() { SetFocus(Find("lstArea")); }

void TWin32MainWindow::FocusControl(TControl control) {
  SetFocus(Control(control));
  ShowFocusMark();
}

void TWin32MainWindow::EnableJobFileCommands(bool enabled) {
  EnableCommands(hwnd_, windowMenu_, TCommandUse::JobFile, enabled);
}

void TWin32MainWindow::EnableMapCommand(bool enabled) { EnableCommands(hwnd_, windowMenu_, TCommandUse::Map, enabled); }

TWindowPlace TWin32MainWindow::WindowPlace() const {
  const RECT rect = NormalRect(hwnd_);
  return {rect.left, rect.top};
}

bool TWin32MainWindow::MoveWindowTo(const TWindowPlace& place) {
  // The title bar there, which the user drags the window by: enough of it
  // must lie on one screen, clear of the taskbar.
  RECT rect = NormalRect(hwnd_);
  RECT edges{};
  AdjustWindowRectEx(&edges, kWindowStyle, FALSE, 0);  // top: less the title bar and the border above it
  const RECT title{place.Left, place.Top, place.Left + (rect.right - rect.left), place.Top - edges.top};
  const HMONITOR screen = MonitorFromRect(&title, MONITOR_DEFAULTTONULL);
  if (screen == nullptr) return false;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(screen, &monitor);
  RECT seen{};
  IntersectRect(&seen, &title, &monitor.rcWork);
  if (seen.right - seen.left < kGrabWidth || seen.bottom - seen.top < kGrabHeight) return false;
  if (!IsIconic(hwnd_)) {
    return SetWindowPos(hwnd_, nullptr, place.Left, place.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
  }
  // Minimised, it is restored there.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(hwnd_, &placement);
  OffsetRect(&rect, place.Left - rect.left, place.Top - rect.top);
  const POINT offset = WorkspaceOffset(rect);
  OffsetRect(&rect, -offset.x, -offset.y);
  placement.rcNormalPosition = rect;
  return SetWindowPlacement(hwnd_, &placement) != 0;
}

void TWin32MainWindow::SetLabel(std::string_view name, const std::string& text) {
  HWND label = Find(name);
  statusTexts_.insert_or_assign(std::string(name), text);
  const std::wstring whole = WideFromUtf8(text);
  // Sized to its text from its laid-out right edge, it reaches left as far
  // as grp01 at most, clear of the area list.
  const int right = PlaceOf(name).right;
  const HDC dc = GetDC(label);
  const HGDIOBJ old = SelectObject(dc, formFont_);
  const std::wstring shown = ElideMiddle(dc, whole, right - PlaceOf("grp01").left);
  SIZE size{};
  GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  const RECT before = RectIn(label, hwnd_);
  const RECT after{right - size.cx, before.top, right, before.bottom};
  // Sized before it takes its text, then drawn whole over both places: a
  // label that grew after drawing its text kept the old width's pixels on
  // some renderers ("7件を保存しまし").
  SetWindowPos(label, nullptr, after.left, after.top, after.right - after.left, after.bottom - after.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOREDRAW);
  SetWindowTextW(label, shown.c_str());
  RECT both{};
  UnionRect(&both, &before, &after);
  RedrawWindow(hwnd_, &both, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);

  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(label);
  tool.lpszText = const_cast<wchar_t*>(shown == whole ? L"" : whole.c_str());
  SendMessageW(statusTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TWin32MainWindow::SetTitle(const std::string& title) { SetWindowTextW(hwnd_, WideFromUtf8(title).c_str()); }

void TWin32MainWindow::SetStatus(const std::string& status, const std::string& status2) {
  SetLabel("lblStatus", status);
  SetLabel("lblStatus2", status2);
}

void TWin32MainWindow::SetProgress(int position, int maximum) {
  HWND bar = Find("prgBar");
  SendMessageW(bar, PBM_SETRANGE32, 0, maximum);
  SendMessageW(bar, PBM_SETPOS, position, 0);
}

void TWin32MainWindow::ShowProgress(bool visible) { ShowWindow(Find("prgBar"), visible ? SW_SHOW : SW_HIDE); }

void TWin32MainWindow::Repaint() {
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

TMessageAnswer TWin32MainWindow::Message(const TMessage& message) { return TWin32Dialogs::Message(hwnd_, message); }

bool TWin32MainWindow::SaveFileName(std::filesystem::path& fileName, TOutputFormat& format) {
  return TWin32Dialogs::SaveFileName(hwnd_, fileName, format);
}

bool TWin32MainWindow::ConfirmReplace(const std::filesystem::path& file) {
  return TWin32Dialogs::ConfirmReplace(hwnd_, file);
}

bool TWin32MainWindow::OpenFile(const std::filesystem::path& file) { return TWin32Dialogs::OpenFile(hwnd_, file); }

int TWin32MainWindow::CurrentHour() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now.wHour;
}

void TWin32MainWindow::SetBusyCursor(bool busy) {
  busy_ = busy;
  // The pointer changes now if it is over the window, not at its next move.
  POINT at{};
  GetCursorPos(&at);
  HWND under = WindowFromPoint(at);
  if (under == nullptr || (under != hwnd_ && !IsChild(hwnd_, under))) return;
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
}

void TWin32MainWindow::Beep() { MessageBeep(MB_ICONQUESTION); }

void TWin32MainWindow::Flash(int count, int intervalMs) {
  FLASHWINFO flash{};
  flash.cbSize = sizeof(flash);
  flash.hwnd = hwnd_;
  flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  flash.uCount = static_cast<UINT>(count);
  flash.dwTimeout = static_cast<DWORD>(intervalMs);
  FlashWindowEx(&flash);
}

bool TWin32MainWindow::InitializeTaskbar() {
  SetTaskbarWindow(reinterpret_cast<std::uintptr_t>(hwnd_));
  return InitializeTaskbarAPI();
}

void TWin32MainWindow::SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) {
  ::SetTaskbarProgressValue(completed, total);
}

void TWin32MainWindow::ClearTaskbarProgress() { SetTaskbarProgressState(TTaskBarProgressState::tbpsNone); }

void TWin32MainWindow::Post(std::function<void()> call) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
  }
  PostMessageW(hwnd_, kWmRunPosted, 0, 0);
}

bool TWin32MainWindow::DispatchPending(UINT low, UINT high) {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, low, high, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The program is ending: the quit stays for the loop that runs it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

void TWin32MainWindow::ProcessPendingEvents() { DispatchPending(0, 0); }

void TWin32MainWindow::ProcessPendingEventsWithoutInput() {
  // Keyboard and mouse messages stay in the queue for the loop.
  const std::pair<UINT, UINT> ranges[] = {
      {0, WM_KEYFIRST - 1}, {WM_KEYLAST + 1, WM_MOUSEFIRST - 1}, {WM_MOUSELAST + 1, 0xFFFFFFFF}};
  for (const auto& [low, high] : ranges) {
    if (!DispatchPending(low, high)) return;
  }
}

void TWin32MainWindow::Terminate() {
  // Ends the message loop without closing the window, so that no close
  // handler runs (and writes the settings) on the way out.
  PostQuitMessage(0);
}

void TWin32MainWindow::Close() { SendMessageW(hwnd_, WM_CLOSE, 0, 0); }
