// The window's controls, made from the designed layout (DesignedLayout())
// in its order: Tab walks the children in the order they were made. Each
// is laid out at its designed position and size (client pixels at 96 DPI)
// scaled to the window's DPI, with the fonts' heights, the list's items and
// the combo box's field; again when the DPI changes.

#include "app/win32/Win32MainWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "app/DesignedLayout.h"
#include "app/win32/WideText.h"
#include "areadb/Prefectures.h"

namespace {

constexpr wchar_t kFormFont[] = L"ＭＳ Ｐゴシック";
// The fonts' heights at 96 DPI: the form's and the area list's.
constexpr int kFormFontHeight = 12;
constexpr int kListFontHeight = 13;

// The child-window id of the first control; the others follow in the
// designed order. None is IDOK or IDCANCEL, which the keyboard interface
// sends for Enter and Esc.
constexpr int kFirstControlId = 100;

// A tab stop that also starts a group for the arrow keys.
constexpr DWORD kStop = WS_TABSTOP | WS_GROUP;

struct TWindowClass {
  const wchar_t* Name;
  DWORD Style;
  DWORD ExStyle;
};

// The window class and styles a control of type is made with; firstRadio:
// the first of the radio buttons, which stands for them all as one tab stop.
TWindowClass WindowClassOf(TControlType type, bool firstRadio) {
  switch (type) {
    case TControlType::CheckBox:
      return {WC_BUTTONW, BS_AUTOCHECKBOX | kStop, 0};
    case TControlType::ComboBox:
      return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | kStop, 0};
    case TControlType::List:
      // The window draws its items: a check mark before each name.
      return {WC_LISTBOXW, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | kStop,
              WS_EX_CLIENTEDGE};
    case TControlType::GroupBox:
      return {WC_BUTTONW, BS_GROUPBOX | WS_GROUP, 0};
    case TControlType::RadioButton:
      return {WC_BUTTONW, BS_AUTORADIOBUTTON | (firstRadio ? kStop : 0), 0};
    case TControlType::PushButton:
      return {WC_BUTTONW, BS_PUSHBUTTON | kStop, 0};
    case TControlType::Label:
      // The status labels keep their right edge as their text changes, and
      // take the mouse (SS_NOTIFY) so that their tooltips see it.
      return {WC_STATICW, SS_RIGHT | SS_NOPREFIX | SS_NOTIFY | WS_GROUP, 0};
    case TControlType::ProgressBar:
      return {PROGRESS_CLASSW, WS_GROUP, 0};
  }
  return {WC_STATICW, 0, 0};
}

// The form's face, height pixels high; its characters' width is the
// face's own.
HFONT MakeFont(int height) {
  return CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFormFont);
}

}  // namespace

int TWin32MainWindow::ControlId(std::string_view name) {
  const std::vector<TDesignedControl>& layout = DesignedLayout();
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i].Name == name) return kFirstControlId + static_cast<int>(i);
  }
  return 0;
}

const TDesignedControl* TWin32MainWindow::DesignedOfId(int id) {
  const std::vector<TDesignedControl>& layout = DesignedLayout();
  if (id < kFirstControlId || id - kFirstControlId >= static_cast<int>(layout.size())) return nullptr;
  return &layout[static_cast<std::size_t>(id - kFirstControlId)];
}

void TWin32MainWindow::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::vector<TDesignedControl>& layout = DesignedLayout();
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const TDesignedControl& designed = layout[i];
    const bool radio = designed.Type == TControlType::RadioButton;
    const TWindowClass windowClass = WindowClassOf(designed.Type, radio && radios_.empty());
    const DWORD style =
        WS_CHILD | windowClass.Style | (designed.Visible ? WS_VISIBLE : 0) | (designed.Enabled ? 0 : WS_DISABLED);
    // Placed by LayOut.
    HWND control = CreateWindowExW(
        windowClass.ExStyle, windowClass.Name, WideFromUtf8(designed.CaptionUtf8).c_str(), style, 0, 0, 0, 0, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))), instance, nullptr);
    if (designed.Checked) SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
    controls_.emplace(designed.Name, control);
    if (designed.Control) byControl_.emplace(*designed.Control, control);
    if (radio) radios_.push_back(control);
  }

  HWND cmbArea = Find("cmbArea");
  for (const std::string& name : TFrmMain::PrefectureItems()) {
    SendMessageW(cmbArea, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(name).c_str()));
  }
  SendMessageW(cmbArea, CB_SETCURSEL, 0, 0);
  SendMessageW(cmbArea, CB_SETMINVISIBLE, 20, 0);

  SetWindowSubclass(Find("lstArea"), AreaListProc, 0, reinterpret_cast<DWORD_PTR>(this));
  SetAreaItems(PrefectureNamesUtf8());
  SendMessageW(Find("prgBar"), PBM_SETRANGE32, 0, 100);

  // The whole text of a status label that shows it elided.
  INITCOMMONCONTROLSEX tooltips{sizeof(tooltips), ICC_TAB_CLASSES};
  InitCommonControlsEx(&tooltips);
  statusTips_ =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
  for (const char* name : {"lblStatus", "lblStatus2"}) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(Find(name));
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(statusTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void TWin32MainWindow::LayOut(UINT dpi) {
  dpi_ = TWindowDpi(dpi);
  const HFONT oldFormFont = formFont_;
  const HFONT oldListFont = listFont_;
  formFont_ = MakeFont(dpi_.Pixels(kFormFontHeight));
  listFont_ = MakeFont(dpi_.Pixels(kListFontHeight));
  const std::vector<TDesignedControl>& layout = DesignedLayout();
  for (const TDesignedControl& designed : layout) {
    SendMessageW(Find(designed.Name), WM_SETFONT,
                 reinterpret_cast<WPARAM>(designed.Type == TControlType::List ? listFont_ : formFont_), FALSE);
  }
  if (oldFormFont != nullptr) DeleteObject(oldFormFont);
  if (oldListFont != nullptr) DeleteObject(oldListFont);

  // Each radio button's caption whole in the face at hand (IPAPGothic
  // stands in for the design's under Wine: "ヤマト エリア別直営店一覧" takes
  // 136 pixels there at 96 DPI), never set narrower: the buttons take the
  // room they need, which may widen the right-hand column.
  int radioWidth = 0;
  for (HWND radio : radios_) {
    SIZE ideal{};
    SendMessageW(radio, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
    radioWidth = std::max<int>(radioWidth, ideal.cx);
  }
  laidOut_ = WithRoomForRadios(layout, dpi_.Designed(radioWidth));
  for (const TDesignedControl& designed : laidOut_) {
    const RECT rect = PlaceOf(designed.Name);
    SetWindowPos(Find(designed.Name), nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }

  // The closed box is as high as designed. It is its selection field and a
  // frame, measured here by setting the field to the height it has.
  HWND cmbArea = Find("cmbArea");
  const auto field = SendMessageW(cmbArea, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  SendMessageW(cmbArea, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  RECT box{};
  GetWindowRect(cmbArea, &box);
  const auto frame = (box.bottom - box.top) - field;
  const RECT designedBox = PlaceOf("cmbArea");
  SendMessageW(cmbArea, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), (designedBox.bottom - designedBox.top) - frame);

  HWND lstArea = Find("lstArea");
  SendMessageW(lstArea, LB_SETITEMHEIGHT, 0, dpi_.Pixels(kAreaItemHeight));
  if (checkTheme_ != nullptr) CloseThemeData(checkTheme_);
  checkTheme_ = OpenThemeForDpi(lstArea, L"BUTTON", dpi_.Dpi());

  // The status labels sized to their texts again, in the new font.
  const auto texts = statusTexts_;
  for (const auto& [name, text] : texts) SetLabel(name, text);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

RECT TWin32MainWindow::PlaceOf(std::string_view name) const {
  const TDesignedControl* designed = FindIn(laidOut_, name);
  if (designed == nullptr) return {};
  // The radio buttons belong to grp01 and are placed from its corner, but
  // as its siblings: a group box lets mouse clicks through to what lies
  // under it, so its own children would never see them.
  TDesignedRect rect = designed->Rect;
  if (const TDesignedControl* parent = FindIn(laidOut_, designed->Parent); parent != nullptr) {
    rect.Left += parent->Rect.Left;
    rect.Top += parent->Rect.Top;
  }
  return dpi_.Rect(rect);
}
