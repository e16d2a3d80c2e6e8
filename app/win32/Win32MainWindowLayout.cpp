// The window's controls, each at its designed position and size (client
// pixels at 96 DPI), created in tab order: Tab walks the children in the
// order they were made.

#include "app/win32/Win32MainWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "app/win32/WideText.h"
#include "app/win32/Win32ControlIds.h"
#include "areadb/Prefectures.h"

namespace {

constexpr wchar_t kFormFont[] = L"ＭＳ Ｐゴシック";

// The radio buttons belong to grp01 and are placed from its corner, but as
// its siblings: a group box lets mouse clicks through to what lies under
// it, so its own children would never see them.
constexpr int kGroupLeft = 216;
constexpr int kGroupTop = 26;

// The radio buttons' designed width, and the most they may take: the group
// box's inner width.
constexpr int kRadioWidth = 130;
constexpr int kRadioMaxWidth = 143;

// A tab stop that also starts a group for the arrow keys.
constexpr DWORD kStop = WS_TABSTOP | WS_GROUP;

struct TDesignedControl {
  const char* Name;
  const wchar_t* ClassName;
  DWORD Style;
  DWORD ExStyle;
  int Left, Top, Width, Height;
  const char* Caption;
  int Id;
  bool Visible;
};

const TDesignedControl kControls[] = {
    {"chkArea", WC_BUTTONW, BS_AUTOCHECKBOX | kStop, 0, 11, 12, 80, 14, " 地域選択", kIdChkArea, true},
    {"cmbArea", WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | kStop, 0, 98, 8, 110, 20, "", kIdCmbArea, true},
    {"lstArea", WC_LISTBOXW,
     LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | kStop, WS_EX_CLIENTEDGE, 8,
     32, 200, 260, "", kIdLstArea, true},
    {"grp01", WC_BUTTONW, BS_GROUPBOX | WS_GROUP, 0, 216, 26, 158, 94, " 出力情報の選択 ", kIdGrp01, true},
    {"rdSel1", WC_BUTTONW, BS_AUTORADIOBUTTON | kStop, 0, kGroupLeft + 11, kGroupTop + 22, kRadioWidth, 17,
     "ヤマト 宅急便センター", kIdRdSel1, true},
    {"rdSel2", WC_BUTTONW, BS_AUTORADIOBUTTON, 0, kGroupLeft + 11, kGroupTop + 44, kRadioWidth, 17,
     "ヤマト エリア別直営店一覧", kIdRdSel2, true},
    {"rdSel3", WC_BUTTONW, BS_AUTORADIOBUTTON, 0, kGroupLeft + 11, kGroupTop + 66, kRadioWidth, 17, "佐川急便 営業所",
     kIdRdSel3, true},
    {"btnAction", WC_BUTTONW, BS_PUSHBUTTON | kStop, 0, 216, 128, 158, 28, "取得開始 (&R)", kIdBtnAction, true},
    {"btnClear", WC_BUTTONW, BS_PUSHBUTTON | kStop, 0, 216, 156, 158, 28, "クリア (&N)", kIdBtnClear, true},
    {"btnCancel", WC_BUTTONW, BS_PUSHBUTTON | kStop | WS_DISABLED, 0, 216, 184, 158, 28, "キャンセル (&C)",
     kIdBtnCancel, true},
    // Their captions come from the window's logic, which starts them as designed.
    {"lblStatus", WC_STATICW, SS_RIGHT | SS_NOPREFIX | WS_GROUP, 0, 358, 250, 16, 12, "", kIdLblStatus, true},
    {"lblStatus2", WC_STATICW, SS_RIGHT | SS_NOPREFIX | WS_GROUP, 0, 358, 266, 16, 12, "", kIdLblStatus2, true},
    {"prgBar", PROGRESS_CLASSW, WS_GROUP, 0, 216, 280, 158, 12, "", kIdPrgBar, false},
    // The maintenance commands: nothing shows or enables these buttons.
    {"btnUpdateArea", WC_BUTTONW, BS_PUSHBUTTON | kStop | WS_DISABLED, 0, 214, 3, 28, 17, "AR1", kIdBtnUpdateArea,
     false},
    {"btnUpdateArea2", WC_BUTTONW, BS_PUSHBUTTON | kStop | WS_DISABLED, 0, 243, 3, 28, 17, "AR2", kIdBtnUpdateArea2,
     false},
    {"btnUpdateArea3", WC_BUTTONW, BS_PUSHBUTTON | kStop | WS_DISABLED, 0, 272, 3, 28, 17, "AR3", kIdBtnUpdateArea3,
     false},
};

HFONT MakeFont(int height, int width = 0) {
  return CreateFontW(height, width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFormFont);
}

}  // namespace

void TWin32MainWindow::CreateControls() {
  formFont_ = MakeFont(-12);
  listFont_ = MakeFont(-13);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const TDesignedControl& designed : kControls) {
    const DWORD style = WS_CHILD | designed.Style | (designed.Visible ? WS_VISIBLE : 0);
    HWND control = CreateWindowExW(designed.ExStyle, designed.ClassName, WideFromUtf8(designed.Caption).c_str(), style,
                                   designed.Left, designed.Top, designed.Width, designed.Height, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(designed.Id)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(designed.Id == kIdLstArea ? listFont_ : formFont_),
                 FALSE);
    controls_.emplace(designed.Name, control);
  }

  HWND cmbArea = Find("cmbArea");
  for (const std::string& name : TFrmMain::PrefectureItems()) {
    SendMessageW(cmbArea, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(name).c_str()));
  }
  SendMessageW(cmbArea, CB_SETCURSEL, 0, 0);
  SendMessageW(cmbArea, CB_SETMINVISIBLE, 20, 0);
  // The closed box is as high as designed. It is its selection field and a
  // frame, measured here by setting the field to the height it has.
  const auto field = SendMessageW(cmbArea, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  SendMessageW(cmbArea, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  RECT box{};
  GetWindowRect(cmbArea, &box);
  const auto frame = (box.bottom - box.top) - field;
  SendMessageW(cmbArea, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 20 - frame);

  HWND lstArea = Find("lstArea");
  SendMessageW(lstArea, LB_SETITEMHEIGHT, 0, 16);
  SetWindowSubclass(lstArea, AreaListProc, 0, reinterpret_cast<DWORD_PTR>(this));
  checkTheme_ = OpenThemeData(lstArea, L"BUTTON");
  SetAreaItems(PrefectureNamesUtf8());

  CheckRadioButton(hwnd_, kIdRdSel1, kIdRdSel3, kIdRdSel1);
  FitRadioCaptions();
  SendMessageW(Find("prgBar"), PBM_SETRANGE32, 0, 100);
}

void TWin32MainWindow::FitRadioCaptions() {
  // Each radio button keeps its designed width while its caption fits it.
  // A wider face than the design's (IPAPGothic stands in for it under Wine:
  // "ヤマト エリア別直営店一覧" takes 136 pixels there) widens them up to the
  // group box's inner edge, and what still does not fit sets all three
  // captions narrower alike.
  const char* const radios[] = {"rdSel1", "rdSel2", "rdSel3"};
  int needed = 0;
  int indicator = 0;
  int captionWidth = 0;
  const HDC dc = GetDC(hwnd_);
  const HGDIOBJ old = SelectObject(dc, formFont_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  for (const char* name : radios) {
    HWND radio = Find(name);
    SIZE ideal{};
    SendMessageW(radio, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
    const int length = GetWindowTextLengthW(radio);
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(radio, caption.data(), length + 1);
    SIZE text{};
    GetTextExtentPoint32W(dc, caption.c_str(), length, &text);
    if (ideal.cx > needed) {
      needed = ideal.cx;
      indicator = ideal.cx - text.cx;
      captionWidth = text.cx;
    }
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  if (needed <= kRadioWidth) return;

  const int width = std::min<int>(needed, kRadioMaxWidth);
  if (needed > kRadioMaxWidth && captionWidth > 0) {
    // A font's average width scales its characters across.
    const int room = kRadioMaxWidth - indicator;
    radioFont_ = MakeFont(-12, std::max<int>(1, static_cast<int>(metrics.tmAveCharWidth) * room / captionWidth));
  }
  for (const char* name : radios) {
    HWND radio = Find(name);
    RECT rect = {};
    GetWindowRect(radio, &rect);
    MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&rect), 2);
    SetWindowPos(radio, nullptr, rect.left, rect.top, width, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (radioFont_ != nullptr) SendMessageW(radio, WM_SETFONT, reinterpret_cast<WPARAM>(radioFont_), FALSE);
  }
}
