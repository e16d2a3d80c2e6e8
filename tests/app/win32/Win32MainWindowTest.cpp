// The Win32 window under Wine, in a virtual X server of its own: its
// controls where the design puts them, the fonts and the keyboard, the
// message boxes as the system shows them, and through the real window a
// refusal, a whole job against the test site to the completion question,
// Cancel and closing during a job, with message boxes, the save dialog and
// the opener answered through the dialog hooks. Then the program itself,
// started twice. The window's logic has its own tests on a fake view
// (tests/app/FrmMainTest.cpp).

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <imm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/DesignedLayout.h"
#include "app/FrmMain.h"
#include "app/taskbar/TaskbarProgress.h"
#include "app/win32/WideText.h"
#include "app/win32/Win32Dialogs.h"
#include "app/win32/Win32MainWindow.h"
#include "common/AppDir.h"
#include "common/Version.h"
#include "tests/support/CenterPages.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSites.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The parcel-center pages of 千代田区 and 中央区, in EUC-JP as the carrier
// sends them: three centers in all.
void SetCenterPages() {
  for (const auto& [target, bytes] : TwoCityCenterPages()) HttpSite().SetPage(target, bytes);
}

std::string WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

// A window's rectangle in the client coordinates of another.
RECT RectIn(HWND window, HWND reference) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// How wide text is drawn in control's font.
int TextWidth(HWND control, const std::wstring& text) {
  const HDC dc = GetDC(control);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font;
}

// The system's DPI, which Wine's LogPixels sets.
UINT SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi);
}

// designed pixels (at 96 DPI) at dpi, rounded.
int AtDpi(int designed, UINT dpi) { return static_cast<int>(std::lround(designed * static_cast<double>(dpi) / 96)); }

// Which of a control's edges keep their designed places. When the radio
// buttons' captions need more room than designed, the radio buttons widen,
// the right-hand column grows to the left and the gap beside it, then the
// area list's side gives way; the status labels keep their right edges,
// sized to their texts.
enum class TGives { Nothing, ColumnGrows, ListSideShrinks, RadioWidens, SizedToText };

struct TDesignedRow {
  const char* name;
  RECT rect;  // left, top, right, bottom in the client area at 96 DPI (the radio buttons: in grp01)
  TGives gives;
  const char* caption;
  bool visible;
  bool enabled;
};
const TDesignedRow kDesignedRows[] = {
    {"chkArea", {11, 12, 91, 26}, TGives::Nothing, " 地域選択", true, true},
    {"cmbArea", {98, 8, 208, 28}, TGives::ListSideShrinks, "（全都道府県）", true, true},
    {"lstArea", {8, 32, 208, 292}, TGives::ListSideShrinks, "", true, true},
    {"grp01", {216, 26, 374, 120}, TGives::ColumnGrows, " 出力情報の選択 ", true, true},
    {"rdSel1", {11, 22, 141, 39}, TGives::RadioWidens, "ヤマト 宅急便センター", true, true},
    {"rdSel2", {11, 44, 141, 61}, TGives::RadioWidens, "ヤマト エリア別直営店一覧", true, true},
    {"rdSel3", {11, 66, 141, 83}, TGives::RadioWidens, "佐川急便 営業所", true, true},
    {"btnAction", {216, 128, 374, 156}, TGives::ColumnGrows, "取得開始 (&R)", true, true},
    {"btnClear", {216, 156, 374, 184}, TGives::ColumnGrows, "クリア (&N)", true, true},
    {"btnCancel", {216, 184, 374, 212}, TGives::ColumnGrows, "キャンセル (&C)", true, false},
    // The two blanks the logic starts them with.
    {"lblStatus", {358, 250, 374, 262}, TGives::SizedToText, "　　", true, true},
    {"lblStatus2", {358, 266, 374, 278}, TGives::SizedToText, "　　", true, true},
    {"prgBar", {216, 280, 374, 292}, TGives::ColumnGrows, "", false, true},
    {"btnUpdateArea", {214, 3, 242, 20}, TGives::Nothing, "AR1", false, false},
    {"btnUpdateArea2", {243, 3, 271, 20}, TGives::Nothing, "AR2", false, false},
    {"btnUpdateArea3", {272, 3, 300, 20}, TGives::Nothing, "AR3", false, false},
};

// A path of 200 characters, as the completed job shows it.
const std::wstring kLongPath =
    L"C:\\Users\\minaseru\\" + std::wstring(162, L'長') + L"\\ヤマト_宅急便センター_東京都.csv";

// Waits until ready(); false after timeout.
bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class Win32MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db", dir_.Path() / "db" / "msr_data.db");
    SetAppDir(dir_.Path());
    WriteSiteIni(0);
    HttpSite().ClearPages();
    HttpSite().ClearRequests();
    TWin32Dialogs::MessageHook = [this](const TMessage& message) {
      shown_.push_back(message);
      if (!message.YesNo) return TMessageAnswer::Ok;
      if (answers_.empty()) return TMessageAnswer::No;
      const TMessageAnswer answer = answers_.front();
      answers_.pop_front();
      return answer;
    };
    TWin32Dialogs::SaveFileNameHook = [this](fs::path& fileName, TOutputFormat& format) {
      proposed_.push_back(fileName);
      fileName = nextFileName_;
      format = nextFormat_;
      return !fileName.empty();
    };
    TWin32Dialogs::OpenFileHook = [this](const fs::path& file) {
      opened_.push_back(file);
      return true;
    };
  }

  void TearDown() override {
    if (window_) {
      // A job still running stops, and makes its final call first.
      EXPECT_TRUE(window_->Form().WaitForLiveWorkers());
      window_.reset();
    }
    TWin32Dialogs::MessageHook = nullptr;
    TWin32Dialogs::SaveFileNameHook = nullptr;
    TWin32Dialogs::SaveDialogHook = nullptr;
    TWin32Dialogs::PopupMenuHook = nullptr;
    TWin32Dialogs::OpenFileHook = nullptr;
  }

  void WriteSiteIni(int pauseMs) {
    const std::string host = HttpSite().HostPort();
    std::ofstream(dir_.Path() / "db" / "site.ini", std::ios::binary)
        << "[Site]\nYamatoSearchHost=" << host << "\nYamatoListHost=" << host << "\nPauseMs=" << pauseMs << "\n";
  }

  // A window on the screen, after its after-show step has run.
  void NewWindow() {
    window_ = std::make_unique<TWin32MainWindow>();
    window_->Show();
    ASSERT_TRUE(PumpUntil([&] { return SendMessageW(Find("lstArea"), LB_GETCURSEL, 0, 0) >= 0; }));
  }
  HWND Find(const char* name) const { return window_->Find(name); }

  // The window laid out as designed at dpi, within a pixel of each edge
  // scaled (exactly at 96 DPI): the client area, every control, the fonts'
  // heights with no width of their own, the list's items and their check
  // squares, every caption whole. Where the face needs it, the radio
  // buttons are wider and the right-hand column took that from the gap
  // beside it and the list's side, never more.
  void ExpectLaidOutAt(UINT dpi) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    const HWND window = window_->Window();
    const int slack = dpi == 96 ? 0 : 1;
    const auto within = [slack](LONG actual, int expected) { return std::abs(actual - expected) <= slack; };
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_PRED2(within, client.right, AtDpi(kFormClientWidth, dpi));
    EXPECT_PRED2(within, client.bottom, AtDpi(kFormClientHeight, dpi));

    // The room the radio buttons need, and what the column took for it.
    const HWND grp01 = Find("grp01");
    const int growth = AtDpi(216, dpi) - RectIn(grp01, window).left;
    int radioNeeds = 0;
    for (const char* radio : {"rdSel1", "rdSel2", "rdSel3"}) {
      SIZE ideal{};
      SendMessageW(Find(radio), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
      radioNeeds = std::max<int>(radioNeeds, ideal.cx);
    }
    const int designedRoom = AtDpi(11 + kRadioMaxWidth, dpi) - AtDpi(11, dpi);
    if (radioNeeds <= designedRoom) {
      EXPECT_EQ(growth, 0);
    } else {
      EXPECT_GT(growth, 0);
      EXPECT_LE(growth, radioNeeds - designedRoom + 2) << "more than the captions need";
    }
    const int groupInner = RectIn(grp01, grp01).right - AtDpi(4, dpi);

    for (const TDesignedRow& row : kDesignedRows) {
      SCOPED_TRACE(row.name);
      const HWND control = Find(row.name);
      ASSERT_NE(control, nullptr);
      const RECT rect = RectIn(control, row.gives == TGives::RadioWidens ? grp01 : window);
      const int width = rect.right - rect.left;
      EXPECT_PRED2(within, rect.top, AtDpi(row.rect.top, dpi));
      EXPECT_PRED2(within, rect.bottom, AtDpi(row.rect.bottom, dpi));
      switch (row.gives) {
        case TGives::Nothing:
          EXPECT_PRED2(within, rect.left, AtDpi(row.rect.left, dpi));
          EXPECT_PRED2(within, rect.right, AtDpi(row.rect.right, dpi));
          break;
        case TGives::ColumnGrows:
          EXPECT_PRED2(within, rect.left + growth, AtDpi(row.rect.left, dpi));
          EXPECT_PRED2(within, rect.right, AtDpi(row.rect.right, dpi));
          break;
        case TGives::ListSideShrinks:
          // The 8 pixels between the columns narrow to 4 before the list
          // gives way.
          EXPECT_PRED2(within, rect.left, AtDpi(row.rect.left, dpi));
          EXPECT_PRED2(within, rect.right + std::max(0, growth - AtDpi(4, dpi)), AtDpi(row.rect.right, dpi));
          break;
        case TGives::SizedToText:
          EXPECT_PRED2(within, rect.right, AtDpi(row.rect.right, dpi));
          break;
        case TGives::RadioWidens:
          // As designed, or wider up to the group box's inner edge where
          // the face needs it ("一覧" once fell off).
          EXPECT_PRED2(within, rect.left, AtDpi(row.rect.left, dpi));
          EXPECT_GE(rect.right + slack, AtDpi(row.rect.right, dpi));
          EXPECT_LE(rect.right, groupInner + slack);
          break;
      }
      // Every caption whole in the control's own font, which has no width
      // of its own: a narrowed face drew 営 like 首.
      const std::wstring caption = WideFromUtf8(WindowText(control));
      if (!caption.empty()) {
        EXPECT_LE(TextWidth(control, caption), width) << Utf8FromWide(caption);
      }
      if (row.gives == TGives::RadioWidens || row.name == std::string("chkArea")) {
        SIZE ideal{};
        SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
        EXPECT_LE(ideal.cx, width);
      }
      const LOGFONTW font = FontOf(control);
      EXPECT_EQ(font.lfWidth, 0);
      EXPECT_EQ(font.lfHeight, -AtDpi(control == Find("lstArea") ? 13 : 12, dpi));
    }
    HWND cmbArea = Find("cmbArea");
    EXPECT_LE(TextWidth(cmbArea, L"（全都道府県）"),
              RectIn(cmbArea, window).right - RectIn(cmbArea, window).left - GetSystemMetrics(SM_CXVSCROLL));

    // The fonts really are that high: as the face's at 96 DPI, scaled.
    const auto textHeight = [](HWND control, HFONT font) {
      const HDC dc = GetDC(control);
      const HGDIOBJ old = SelectObject(dc, font);
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      SelectObject(dc, old);
      ReleaseDC(control, dc);
      return static_cast<int>(metrics.tmHeight);
    };
    for (const auto& [name, height] : {std::pair{"chkArea", 12}, std::pair{"lstArea", 13}}) {
      SCOPED_TRACE(name);
      const HFONT designed =
          CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック");
      const int at96 = textHeight(Find(name), designed);
      DeleteObject(designed);
      EXPECT_PRED2(within, textHeight(Find(name), reinterpret_cast<HFONT>(SendMessageW(Find(name), WM_GETFONT, 0, 0))),
                   AtDpi(at96, dpi));
    }

    // The list's items, and a click on the right of an item's check square
    // marks it, beside it only selects.
    HWND lstArea = Find("lstArea");
    EXPECT_EQ(SendMessageW(lstArea, LB_GETITEMHEIGHT, 0, 0), AtDpi(16, dpi));
    const int row = static_cast<int>(SendMessageW(lstArea, LB_GETTOPINDEX, 0, 0)) + 1;
    const bool was = AreaChecked(row);
    ClickAreaItem(row, AtDpi(14, dpi));
    EXPECT_NE(AreaChecked(row), was);
    ClickAreaItem(row, AtDpi(14, dpi));
    ClickAreaItem(row, AtDpi(20, dpi));
    EXPECT_EQ(AreaChecked(row), was);
  }
  // The text the status tooltip shows over label.
  std::wstring TipText(HWND label) const {
    std::wstring text(1024, L'\0');
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_->Window();
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = text.data();
    SendMessageW(window_->StatusTips(), TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    return text.c_str();
  }

  // Handles the thread's messages as the program's loop does until ready();
  // false after timeout. A quit message ends the pumping and is noted.
  bool PumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      MSG msg{};
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          quit_ = true;
          continue;
        }
        if (!window_->PreTranslate(msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      if (ready()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }

  // The status labels showing kLongPath and "7件を保存しました", laid out at
  // dpi: the path elided in the middle to the room between grp01's left
  // edge and the label's right one, the whole path as its tooltip; the
  // short text whole, with none.
  void ExpectStatusAt(UINT dpi) {
    SCOPED_TRACE("the status at " + std::to_string(dpi) + " DPI");
    const HWND window = window_->Window();
    RECT client{};
    GetClientRect(window, &client);
    const RECT grp01 = RectIn(Find("grp01"), window);
    const RECT rect = RectIn(Find("lblStatus"), window);
    EXPECT_GE(rect.left, grp01.left);
    EXPECT_LE(std::abs(rect.right - AtDpi(374, dpi)), 1);
    EXPECT_GE(rect.top, client.top);
    EXPECT_LE(rect.bottom, client.bottom);
    const std::wstring shown = WideFromUtf8(WindowText(Find("lblStatus")));
    EXPECT_LT(shown.size(), kLongPath.size());
    EXPECT_TRUE(shown.starts_with(L"C:\\Users\\") && shown.ends_with(L"東京都.csv")) << Utf8FromWide(shown);
    EXPECT_LE(TextWidth(Find("lblStatus"), shown), rect.right - rect.left);  // drawn whole
    EXPECT_EQ(TipText(Find("lblStatus")), kLongPath);

    EXPECT_EQ(WindowText(Find("lblStatus2")), "7件を保存しました");
    const RECT rect2 = RectIn(Find("lblStatus2"), window);
    EXPECT_EQ(rect2.right, rect.right);
    EXPECT_GT(rect2.left, grp01.left);
    EXPECT_LE(TextWidth(Find("lblStatus2"), L"7件を保存しました"), rect2.right - rect2.left);
    EXPECT_EQ(TipText(Find("lblStatus2")), L"");
  }

  // What the user does.
  void Click(const char* name) { SendMessageW(Find(name), BM_CLICK, 0, 0); }
  void ClickAreaSquare(int row) { ClickAreaItem(row, 4); }
  // A click x pixels into row's item, half way down.
  void ClickAreaItem(int row, int x) {
    HWND list = Find("lstArea");
    const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    const LPARAM at = MAKELPARAM(x, (row - top) * height + height / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
  }
  void PickPrefecture(int index) {
    // The arrow key picks the next entry, as the user would.
    HWND combo = Find("cmbArea");
    SendMessageW(combo, CB_SETCURSEL, index - 1, 0);
    SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(combo, WM_KEYUP, VK_DOWN, 0);
  }
  bool AreaChecked(int row) { return SendMessageW(Find("lstArea"), LB_GETITEMDATA, row, 0) == 1; }
  bool IsChecked(const char* name) { return SendMessageW(Find(name), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool IsEnabled(const char* name) { return IsWindowEnabled(Find(name)) != FALSE; }
  bool IsVisible(const char* name) { return (GetWindowLongW(Find(name), GWL_STYLE) & WS_VISIBLE) != 0; }
  bool Idle() { return IsEnabled("btnAction") && !IsEnabled("btnCancel"); }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const TMessage& message : shown_) captions.push_back(message.Caption);
    return captions;
  }

  // 東京都 with 千代田区 and 中央区 checked, started into centers.csv.
  void StartTwoCities() {
    PickPrefecture(13);
    ClickAreaSquare(0);
    ClickAreaSquare(1);
    nextFileName_ = dir_.Path() / "centers.csv";
    Click("btnAction");
  }

  TTempDir dir_;
  std::unique_ptr<TWin32MainWindow> window_;
  std::vector<TMessage> shown_;
  std::deque<TMessageAnswer> answers_;
  std::vector<fs::path> proposed_;
  std::vector<fs::path> opened_;
  fs::path nextFileName_;
  TOutputFormat nextFormat_ = TOutputFormat::Csv;
  bool quit_ = false;
};

TEST_F(Win32MainWindowTest, ControlsWhereTheDesignPutsThem) {
  NewWindow();
  const HWND window = window_->Window();
  EXPECT_EQ(WindowText(window), "ミナセル");
  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));
  // The steps at other DPIs name theirs: the prefix must have taken it.
  if (const char* dpi = std::getenv("MINASERU_TEST_DPI"); dpi != nullptr) {
    ASSERT_EQ(SystemDpi(), static_cast<UINT>(std::atoi(dpi)));
  }
  ExpectLaidOutAt(SystemDpi());

  for (const TDesignedRow& row : kDesignedRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WindowText(Find(row.name)), row.caption);
    EXPECT_EQ(IsVisible(row.name), row.visible);
    EXPECT_EQ(IsEnabled(row.name), row.enabled);
    const LOGFONTW font = FontOf(Find(row.name));
    EXPECT_EQ(Utf8FromWide(font.lfFaceName), "ＭＳ Ｐゴシック");
    EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
  }

  // The font is drawn proportional: IPAPGothic through the prefix's font
  // replacements, not Wine's fixed-width choice.
  const HDC dc = GetDC(window);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Find("chkArea"), WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  EXPECT_TRUE(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH);  // set means variable pitch

  HWND cmbArea = Find("cmbArea");
  EXPECT_EQ(SendMessageW(cmbArea, CB_GETCOUNT, 0, 0), 48);
  EXPECT_EQ(SendMessageW(cmbArea, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(cmbArea, CB_GETMINVISIBLE, 0, 0), 20);
  HWND lstArea = Find("lstArea");
  EXPECT_EQ(SendMessageW(lstArea, LB_GETCOUNT, 0, 0), 47);
  EXPECT_TRUE(IsChecked("rdSel1"));
  EXPECT_FALSE(IsChecked("chkArea"));
}

TEST_F(Win32MainWindowTest, KeyboardFollowsTheDesign) {
  NewWindow();
  const HWND window = window_->Window();
  // Tab walks the children in the order they were made, the designed one.
  const std::vector<std::string> designed = {"chkArea",  "cmbArea",       "lstArea",        "grp01",
                                             "rdSel1",   "rdSel2",        "rdSel3",         "btnAction",
                                             "btnClear", "btnCancel",     "lblStatus",      "lblStatus2",
                                             "prgBar",   "btnUpdateArea", "btnUpdateArea2", "btnUpdateArea3"};
  std::vector<std::string> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    for (const std::string& name : designed) {
      if (Find(name.c_str()) == child) children.push_back(name);
    }
  }
  EXPECT_EQ(children, designed);

  // The tab stops from chkArea round to it again; the radio buttons are one
  // stop, at the checked one.
  const auto stops = [&] {
    std::vector<std::string> names;
    HWND at = Find("chkArea");
    do {
      for (const std::string& name : designed) {
        if (Find(name.c_str()) == at) names.push_back(name);
      }
      at = GetNextDlgTabItem(window, at, FALSE);
    } while (at != Find("chkArea") && names.size() < designed.size());
    return names;
  };
  EXPECT_EQ(stops(), (std::vector<std::string>{"chkArea", "cmbArea", "lstArea", "rdSel1", "btnAction", "btnClear"}));
  Click("rdSel3");
  EXPECT_FALSE(IsChecked("rdSel1"));
  EXPECT_EQ(stops(), (std::vector<std::string>{"chkArea", "cmbArea", "lstArea", "rdSel3", "btnAction", "btnClear"}));
  Click("rdSel1");

  // The input method closes whenever the list takes the focus.
  HWND lstArea = Find("lstArea");
  const HIMC context = ImmGetContext(lstArea);
  ASSERT_NE(context, nullptr);
  SetFocus(Find("chkArea"));
  ImmSetOpenStatus(context, TRUE);
  ASSERT_TRUE(ImmGetOpenStatus(context));
  SetFocus(lstArea);
  EXPECT_FALSE(ImmGetOpenStatus(context));
  ImmReleaseContext(lstArea, context);

  // Space toggles the selected item's mark, as a click on its square does.
  SendMessageW(lstArea, LB_SETCURSEL, 2, 0);
  SendMessageW(lstArea, WM_CHAR, L' ', 0);
  EXPECT_TRUE(AreaChecked(2));
  ClickAreaSquare(2);
  EXPECT_FALSE(AreaChecked(2));

  // Alt with the underlined letter presses the button: 取得開始 (&R) with
  // nothing checked is refused, クリア (&N) asks first.
  struct TAccelerator {
    wchar_t key;
    const char* caption;
    const char* text;
  };
  const TAccelerator accelerators[] = {
      {L'r', "Error", "取得する地域を１つ以上選択してください。"},
      {L'n', "変更確認", "設定した条件を初期化します。\nよろしいですか？"},
  };
  for (const TAccelerator& accelerator : accelerators) {
    SCOPED_TRACE(accelerator.caption);
    shown_.clear();
    MSG msg{lstArea, WM_SYSCHAR, accelerator.key, static_cast<LPARAM>(1) << 29, 0, {}};
    EXPECT_TRUE(window_->PreTranslate(msg));
    ASSERT_EQ(Captions(), std::vector<std::string>{accelerator.caption});
    EXPECT_EQ(shown_[0].Text, accelerator.text);
  }
  // The refusal is a topmost information box with OK only; the window stays idle.
  EXPECT_EQ(TWin32Dialogs::MessageBoxStyle({"", "Error", TMessageIcon::Information, false, false, true}),
            static_cast<UINT>(MB_OK | MB_ICONINFORMATION | MB_TOPMOST));
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(proposed_.empty());
}

TEST_F(Win32MainWindowTest, MessageBoxesAsTheSystemShowsThem) {
  struct TRow {
    const char* name;
    TMessage message;
    UINT style;
  };
  const TRow rows[] = {
      {"the completion question: No by default",
       {"", "処理確認", TMessageIcon::Question, true, true, true},
       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST},
      {"the cancel question",
       {"", "中断確認", TMessageIcon::Question, true, false, true},
       MB_YESNO | MB_ICONQUESTION | MB_TOPMOST},
      {"the file-gone message, not topmost",
       {"", "Error", TMessageIcon::Information, false, false, false},
       MB_OK | MB_ICONINFORMATION},
      {"an error no handler dealt with", ExceptionMessage("x"), MB_OK | MB_ICONERROR},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TWin32Dialogs::MessageBoxStyle(row.message), row.style);
  }

  // The replace question is the window's own box, in the words and under
  // the title of the save dialog's.
  NewWindow();
  answers_ = {TMessageAnswer::Yes};
  EXPECT_TRUE(window_->ConfirmReplace(dir_.Path() / "data.csv"));
  ASSERT_EQ(shown_.size(), 1U);
  EXPECT_EQ(shown_[0].Caption, "取得情報の保存先を指定してください");
  EXPECT_EQ(shown_[0].Text, "data.csv は既に存在します。\n上書きしますか?");
  EXPECT_TRUE(shown_[0].YesNo && shown_[0].DefaultNo);
  EXPECT_EQ(shown_[0].Icon, TMessageIcon::Warning);
}

// A path of 200 characters, as the completed job shows it.
TEST_F(Win32MainWindowTest, LongStatusElidedClearOfTheAreaList) {
  ASSERT_EQ(kLongPath.size(), 200U);
  NewWindow();
  const HWND window = window_->Window();
  window_->SetStatus(Utf8FromWide(kLongPath), "7件を保存しました");
  ExpectStatusAt(SystemDpi());
  // The label takes the mouse, so that the tooltip sees it there.
  const RECT rect = RectIn(Find("lblStatus"), window);
  POINT screen{rect.left + 4, rect.top + 4};
  ClientToScreen(window, &screen);
  EXPECT_EQ(SendMessageW(Find("lblStatus"), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCLIENT);

  window_->SetStatus("", "");
  EXPECT_EQ(TipText(Find("lblStatus")), L"");
  EXPECT_GT(RectIn(Find("lblStatus"), window).left, AtDpi(300, SystemDpi()));
}

// Moved to a screen of another DPI, the window lays itself out for it, and
// back again. Wine has one DPI: the system's message comes by hand.
TEST_F(Win32MainWindowTest, LaidOutAgainOnAnotherScreensDpi) {
  NewWindow();
  const HWND window = window_->Window();
  window_->SetStatus(Utf8FromWide(kLongPath), "7件を保存しました");
  for (const UINT dpi : {144U, 120U, 96U}) {
    // The rectangle the system suggests there: the client area scaled in a
    // frame as it is (Wine draws frames at its own DPI), a little moved.
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    const RECT suggested{frame.left + 20, frame.top + 10,
                         frame.left + 20 + (frame.right - frame.left) - client.right + AtDpi(kFormClientWidth, dpi),
                         frame.top + 10 + (frame.bottom - frame.top) - client.bottom + AtDpi(kFormClientHeight, dpi)};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    GetWindowRect(window, &frame);
    EXPECT_TRUE(EqualRect(&frame, &suggested));
    ExpectLaidOutAt(dpi);
    ExpectStatusAt(dpi);
  }
}

// The system hides focus marks until a key is pressed; the window asks for
// them shown. Wine never hides them (its UI state stays clear), so here the
// asking is what shows.
TEST_F(Win32MainWindowTest, FocusMarkShown) {
  std::vector<WPARAM> changes;  // the window's WM_CHANGEUISTATE requests
  const auto recordChanges = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR record) -> LRESULT {
    if (message == WM_CHANGEUISTATE) reinterpret_cast<std::vector<WPARAM>*>(record)->push_back(wParam);
    return DefSubclassProc(window, message, wParam, lParam);
  };
  const WPARAM showMarks = MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS);
  window_ = std::make_unique<TWin32MainWindow>();
  const HWND window = window_->Window();
  SetWindowSubclass(window, recordChanges, 1, reinterpret_cast<DWORD_PTR>(&changes));
  window_->Show();
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(Find("lstArea"), LB_GETCURSEL, 0, 0) >= 0; }));
  EXPECT_EQ(std::count(changes.begin(), changes.end(), showMarks), 1) << "at start-up";
  changes.clear();
  window_->FocusControl(TControl::btnAction);
  EXPECT_EQ(GetFocus(), Find("btnAction"));
  EXPECT_EQ(changes, std::vector<WPARAM>{showMarks});
  EXPECT_EQ(SendMessageW(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);
  RemoveWindowSubclass(window, recordChanges, 1);
}

TEST(Win32DialogsTest, TypeExtensionSwapped) {
  struct TRow {
    const wchar_t* name;
    TOutputFormat format;
    const wchar_t* expected;
  };
  const TRow rows[] = {
      {L"data.CSV", TOutputFormat::GeoJson, L"data.geojson"},
      {L"data.GeoJSON", TOutputFormat::Csv, L"data.csv"},
      {L"data.Csv", TOutputFormat::CsvUtf8, L"data.Csv"},  // the same extension: the name stays
      {L"data.txt", TOutputFormat::GeoJson, L"data.txt"},
      {L"data", TOutputFormat::GeoJson, L"data"},
      {L"data.csv.bak", TOutputFormat::GeoJson, L"data.csv.bak"},
      {L"mycsv", TOutputFormat::GeoJson, L"mycsv"},  // the letters without the dot
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(Utf8FromWide(row.name));
    EXPECT_EQ(TWin32Dialogs::WithTypeExtension(row.name, row.format), row.expected);
  }
}

// The system's save dialog, the user's part played inside it: another type
// picked with the arrow keys, then Save.
TEST_F(Win32MainWindowTest, SaveDialogFollowsTheType) {
  struct TRow {
    const char* name;
    const wchar_t* proposed;
    TOutputFormat format;
    UINT key;  // in the list of types; 0 for none
    const wchar_t* saved;
    TOutputFormat savedFormat;
  };
  const TRow rows[] = {
      {"a CSV name for GeoJSON", L"data.CSV", TOutputFormat::CsvUtf8, VK_DOWN, L"data.geojson", TOutputFormat::GeoJson},
      {"a GeoJSON name for CSV", L"data.geojson", TOutputFormat::GeoJson, VK_UP, L"data.csv", TOutputFormat::CsvUtf8},
      {"no extension, the new type's", L"data", TOutputFormat::CsvUtf8, VK_DOWN, L"data.geojson",
       TOutputFormat::GeoJson},
      {"no extension, the type's on entry", L"data", TOutputFormat::GeoJson, 0, L"data.geojson",
       TOutputFormat::GeoJson},
  };
  NewWindow();
  TWin32Dialogs::SaveFileNameHook = nullptr;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    DWORD flags = 0;
    std::wstring defaultExtension;
    DWORD type = 0;
    TWin32Dialogs::SaveDialogHook = [&](HWND dialog, const OPENFILENAMEW& options) {
      flags = options.Flags;
      defaultExtension = options.lpstrDefExt != nullptr ? options.lpstrDefExt : L"";
      type = options.nFilterIndex;
      if (row.key != 0) {
        const HWND types = GetDlgItem(dialog, cmb1);
        PostMessageW(types, WM_KEYDOWN, row.key, 1);
        PostMessageW(types, WM_KEYUP, row.key, 0xC0000001);
      }
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    };
    fs::path file = dir_.Path() / row.proposed;
    TOutputFormat format = row.format;
    EXPECT_TRUE(window_->SaveFileName(file, format));
    EXPECT_EQ(flags & OFN_OVERWRITEPROMPT, 0U);  // the window's logic asks
    EXPECT_EQ(defaultExtension, WideFromUtf8(FormatInfo(row.format).Extension).substr(1));
    EXPECT_EQ(type, static_cast<DWORD>(row.format) + 1);
    EXPECT_EQ(file, dir_.Path() / row.saved);
    EXPECT_EQ(format, row.savedFormat);
  }
  TWin32Dialogs::SaveDialogHook = nullptr;
}

TEST_F(Win32MainWindowTest, CommandsOfTheWindowsMenu) {
  NewWindow();
  const HWND window = window_->Window();
  // The last entries of a menu: "-" for a separator, "(off)" after a grayed one.
  const auto tail = [](HMENU menu, int count) {
    std::vector<std::string> entries;
    for (int i = GetMenuItemCount(menu) - count; i < GetMenuItemCount(menu); ++i) {
      const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      std::wstring text(64, L'\0');
      text.resize(static_cast<std::size_t>(
          GetMenuStringW(menu, static_cast<UINT>(i), text.data(), static_cast<int>(text.size()), MF_BYPOSITION)));
      entries.push_back((state & MF_SEPARATOR) ? "-" : Utf8FromWide(text) + ((state & MF_GRAYED) ? " (off)" : ""));
    }
    return entries;
  };
  const HMENU systemMenu = GetSystemMenu(window, FALSE);
  const std::vector<std::string> idle = {"保存先フォルダを開く (off)", "ログを開く (off)", "地図で見る (off)", "-",
                                         "バージョン情報"};
  EXPECT_EQ(tail(systemMenu, 5), idle);

  // The popup: a right click on a control, Shift+F10 or the menu key; the
  // hook picks the entry at pick, or closes the menu.
  std::vector<std::string> popup;
  int pick = -1;
  TWin32Dialogs::PopupMenuHook = [&](HMENU menu) {
    popup = tail(menu, GetMenuItemCount(menu));
    return pick < 0 ? 0U : GetMenuItemID(menu, pick);
  };
  const HWND lstArea = Find("lstArea");
  const RECT list = RectIn(lstArea, window);
  POINT at{list.left + 40, list.top + 40};
  ClientToScreen(window, &at);
  SendMessageW(lstArea, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(lstArea), MAKELPARAM(at.x, at.y));
  EXPECT_EQ(popup, idle);
  // The keys, at the focused control.
  const auto keys = [&](UINT message, UINT key, bool shift) {
    BYTE state[256]{};
    GetKeyboardState(state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    popup.clear();
    SetFocus(Find("btnAction"));
    PostMessageW(Find("btnAction"), message, key, 1);
    // F10's release enters the menu bar's keyboard mode, which waits for
    // keys; a real popup menu takes that release itself.
    if (key != VK_F10) PostMessageW(Find("btnAction"), message + 1, key, 0xC0000001);
    PumpUntil([] { return true; });
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
    return popup;
  };
  EXPECT_EQ(keys(WM_SYSKEYDOWN, VK_F10, true), idle) << "Shift+F10";
  // The menu key's message comes from the keyboard driver, not from the
  // key's messages: what the system then sends the focused control.
  popup.clear();
  SendMessageW(Find("btnAction"), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Find("btnAction")), MAKELPARAM(-1, -1));
  EXPECT_EQ(popup, idle) << "the menu key";
  EXPECT_EQ(keys(WM_SYSKEYDOWN, VK_F10, false), std::vector<std::string>{}) << "F10 alone";

  // The map only once a job has ended with a position.
  window_->EnableJobFileCommands(true);
  EXPECT_EQ(tail(systemMenu, 5), (std::vector<std::string>{"保存先フォルダを開く", "ログを開く", "地図で見る (off)",
                                                           "-", "バージョン情報"}));
  window_->EnableMapCommand(true);
  const std::vector<std::string> afterJob = {"保存先フォルダを開く", "ログを開く", "地図で見る", "-", "バージョン情報"};
  EXPECT_EQ(tail(systemMenu, 5), afterJob);
  // No job has run in this window: the commands find nothing to open.
  for (const int entry : {0, 1, 2}) {
    pick = entry;
    SendMessageW(lstArea, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(lstArea), MAKELPARAM(at.x, at.y));
    EXPECT_EQ(popup, afterJob);
  }
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(opened_.empty());
  window_->EnableJobFileCommands(false);
  window_->EnableMapCommand(false);
  EXPECT_EQ(tail(systemMenu, 5), idle);

  pick = 4;
  SendMessageW(lstArea, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(lstArea), MAKELPARAM(at.x, at.y));
  SendMessageW(window, WM_SYSCOMMAND, GetMenuItemID(systemMenu, static_cast<UINT>(GetMenuItemCount(systemMenu) - 1)),
               0);
  ASSERT_EQ(Captions(), (std::vector<std::string>{"バージョン情報", "バージョン情報"}));
  EXPECT_EQ(shown_[0].Text, std::string("ミナセル バージョン ") + kMinaseruVersion);
  TWin32Dialogs::PopupMenuHook = nullptr;
}

// Places by the screen's work area and the window's width.
TEST_F(Win32MainWindowTest, PlaceOnTheScreen) {
  struct TRow {
    const char* name;
    POINT fromScreen;  // the place less the work area's top left
    int widths;        // and less this many of the window's widths across
    bool moves;
  };
  const TRow rows[] = {
      {"inside", {40, 30}, 0, true},
      {"off the left but for 60 pixels of the title bar", {60, 30}, -1, true},
      {"off the left but for 10 pixels", {10, 30}, -1, false},
      {"the title bar above the top, the rest on it", {40, -30}, 0, false},
      {"far away", {100000, 100000}, 0, false},
  };
  NewWindow();
  const HWND window = window_->Window();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT frame{};
  GetWindowRect(window, &frame);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TWindowPlace target{monitor.rcWork.left + row.fromScreen.x + row.widths * (frame.right - frame.left),
                              monitor.rcWork.top + row.fromScreen.y};
    const TWindowPlace before = window_->WindowPlace();
    EXPECT_EQ(window_->MoveWindowTo(target), row.moves);
    RECT now{};
    GetWindowRect(window, &now);
    const TWindowPlace expected = row.moves ? target : before;
    EXPECT_EQ(now.left, expected.Left);
    EXPECT_EQ(now.top, expected.Top);
    EXPECT_EQ(window_->WindowPlace().Left, expected.Left);
    EXPECT_EQ(window_->WindowPlace().Top, expected.Top);
  }

  // Minimised, the window's place is where it comes back to.
  const TWindowPlace restored{monitor.rcWork.left + 50, monitor.rcWork.top + 40};
  ASSERT_TRUE(window_->MoveWindowTo(restored));
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));
  EXPECT_EQ(window_->WindowPlace().Left, restored.Left);
  EXPECT_EQ(window_->WindowPlace().Top, restored.Top);
  const TWindowPlace elsewhere{monitor.rcWork.left + 70, monitor.rcWork.top + 60};
  EXPECT_TRUE(window_->MoveWindowTo(elsewhere));
  ShowWindow(window, SW_RESTORE);
  RECT now{};
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, elsewhere.Left);
  EXPECT_EQ(now.top, elsewhere.Top);
}

// Arrow keys in the open list only move in it; Enter chooses, once.
TEST_F(Win32MainWindowTest, PrefectureChosenOnceFromTheOpenList) {
  NewWindow();
  const HWND combo = Find("cmbArea");
  const HWND list = Find("lstArea");
  int refills = 0;
  SetWindowSubclass(
      list,
      [](HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR count) -> LRESULT {
        if (message == LB_RESETCONTENT) ++*reinterpret_cast<int*>(count);
        return DefSubclassProc(window, message, wParam, lParam);
      },
      1, reinterpret_cast<DWORD_PTR>(&refills));
  const auto press = [&](std::initializer_list<UINT> keys) {
    SetFocus(combo);
    for (const UINT key : keys) {
      PostMessageW(combo, WM_KEYDOWN, key, 1);
      PostMessageW(combo, WM_KEYUP, key, 0xC0000001);
    }
    PumpUntil([] { return true; });
  };
  const auto dropped = [&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE; };

  press({VK_F4, VK_DOWN, VK_DOWN, VK_DOWN});
  EXPECT_TRUE(dropped());
  EXPECT_EQ(refills, 0);
  press({VK_RETURN});
  EXPECT_FALSE(dropped());
  EXPECT_EQ(refills, 1);
  EXPECT_EQ(window_->PrefectureIndex(), 3);
  EXPECT_LT(window_->AreaItemCount(), 47);
  // Escape, or Enter on the item it opened with, chooses nothing.
  press({VK_F4, VK_DOWN, VK_ESCAPE});
  press({VK_F4, VK_RETURN});
  EXPECT_FALSE(dropped());
  EXPECT_EQ(refills, 1);
  EXPECT_EQ(window_->PrefectureIndex(), 3);
  // In the closed box each arrow key chooses.
  press({VK_DOWN});
  EXPECT_EQ(refills, 2);
  EXPECT_EQ(window_->PrefectureIndex(), 4);
  RemoveWindowSubclass(list, nullptr, 1);
}

// The parcel centers of 千代田区 and 中央区, chosen and started with the
// window's own controls, downloaded from the test site.
TEST_F(Win32MainWindowTest, WholeJobThroughTheWindow) {
  SetCenterPages();
  NewWindow();
  // The window's taskbar button takes the progress (ITaskbarList3).
  EXPECT_TRUE(window_->Form().TaskbarReady);
  EXPECT_TRUE(SetTaskbarProgressValue(3, 10));
  EXPECT_TRUE(SetTaskbarProgressState(TTaskBarProgressState::tbpsNone));
  HWND lstArea = Find("lstArea");

  PickPrefecture(13);
  ASSERT_GT(SendMessageW(lstArea, LB_GETCOUNT, 0, 0), 2);
  std::wstring first(16, L'\0');
  first.resize(static_cast<std::size_t>(SendMessageW(lstArea, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first.data()))));
  EXPECT_EQ(Utf8FromWide(first), "千代田区");
  EXPECT_EQ(SendMessageW(lstArea, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(GetFocus(), lstArea);
  // The check box follows the list's marks; the marks follow the check box.
  Click("chkArea");
  EXPECT_TRUE(AreaChecked(5));
  ClickAreaSquare(5);
  EXPECT_FALSE(IsChecked("chkArea"));
  Click("chkArea");
  Click("chkArea");
  EXPECT_FALSE(AreaChecked(0));
  // A click beside the square selects without marking.
  SendMessageW(lstArea, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 3 * 16 + 8));
  SendMessageW(lstArea, WM_LBUTTONUP, 0, MAKELPARAM(60, 3 * 16 + 8));
  EXPECT_EQ(SendMessageW(lstArea, LB_GETCURSEL, 0, 0), 3);
  EXPECT_FALSE(AreaChecked(3));

  answers_ = {TMessageAnswer::Yes};  // the completion question: open the file
  StartTwoCities();
  ASSERT_EQ(proposed_.size(), 1U);
  EXPECT_EQ(proposed_[0], fs::path(u8"ヤマト_宅急便センター_東京都.csv"));
  EXPECT_FALSE(IsEnabled("btnAction"));
  EXPECT_TRUE(IsEnabled("btnCancel"));
  EXPECT_FALSE(IsEnabled("lstArea"));
  EXPECT_TRUE(IsVisible("prgBar"));
  EXPECT_EQ(WindowText(Find("lblStatus2")), "ページ情報を取得中です。");
  EXPECT_EQ(RectIn(Find("lblStatus2"), window_->Window()).right, 374);
  // The busy cursor over the controls.
  SendMessageW(lstArea, WM_SETCURSOR, reinterpret_cast<WPARAM>(lstArea), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_APPSTARTING));

  // The title shows how far the job is while it runs.
  std::set<std::string> titles;
  ASSERT_TRUE(PumpUntil([&] {
    titles.insert(WindowText(window_->Window()));
    return window_->Form().LiveWorkers() == 0 && Idle();
  }));
  // It counts finished cities: none while the first is read, never all.
  EXPECT_EQ(titles.count("ミナセル - 0%"), 1U);
  EXPECT_EQ(titles.count("ミナセル - 100%"), 0U);
  EXPECT_EQ(WindowText(window_->Window()), "ミナセル");
  EXPECT_EQ(Captions(), std::vector<std::string>{"処理確認"});
  EXPECT_EQ(opened_, std::vector<fs::path>{dir_.Path() / "centers.csv"});
  EXPECT_NE(ReadFileBytes(dir_.Path() / "centers.csv").find("\r\n"), std::string::npos);
  EXPECT_FALSE(IsVisible("prgBar"));
  EXPECT_TRUE(IsEnabled("lstArea"));
  EXPECT_TRUE(WindowText(Find("lblStatus2")).ends_with("件を保存しました")) << WindowText(Find("lblStatus2"));

  // Closing the idle window saves the choice and ends the program.
  Click("rdSel3");
  window_->Close();
  EXPECT_TRUE(PumpUntil([&] { return quit_; }));
  EXPECT_NE(ReadFileBytes(dir_.Path() / "db" / "msr.ini").find("SelOption=2\r\nArea=13\r\nSelArea=11"),
            std::string::npos)
      << ReadFileBytes(dir_.Path() / "db" / "msr.ini");
}

// A job that waits a minute after its first page, stopped through the window.
TEST_F(Win32MainWindowTest, StoppingAJob) {
  struct TCase {
    const char* name;
    bool close;  // the window's close box, else Cancel
    TMessageAnswer answer;
    std::vector<std::string> captions;
    bool stops;
    bool programEnds;
  };
  const TCase cases[] = {
      {"Cancel, Yes: the window is free again, silently", false, TMessageAnswer::Yes, {"中断確認"}, true, false},
      {"Cancel, No: the job goes on", false, TMessageAnswer::No, {"中断確認"}, false, false},
      {"close, Yes: the program ends once the job has stopped", true, TMessageAnswer::Yes, {"終了確認"}, true, true},
      {"close, No: the job goes on", true, TMessageAnswer::No, {"終了確認"}, false, false},
  };
  SetCenterPages();
  WriteSiteIni(60000);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_.Path() / "db" / "msr.ini");
    // A fresh start: the last case's file, checkpoint and log would bring
    // the resume question.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path())) {
      if (entry.is_regular_file()) fs::remove(entry.path());
    }
    NewWindow();
    StartTwoCities();
    ASSERT_TRUE(PumpUntil([&] { return HttpSite().Targets().size() >= 1; }));
    shown_.clear();
    quit_ = false;
    answers_ = {c.answer};
    if (c.close) {
      // As the close box does: the window stays until the logic lets it go.
      PostMessageW(window_->Window(), WM_CLOSE, 0, 0);
    } else {
      Click("btnCancel");
    }
    if (c.stops) {
      EXPECT_TRUE(PumpUntil([&] { return window_->Form().LiveWorkers() == 0; }, 10s));
      EXPECT_TRUE(PumpUntil([&] { return c.programEnds ? quit_ : Idle(); }, 10s));
    } else {
      PumpUntil([] { return false; }, 300ms);
      EXPECT_EQ(window_->Form().LiveWorkers(), 1);
      EXPECT_TRUE(IsEnabled("btnCancel"));
    }
    EXPECT_EQ(Captions(), c.captions);
    EXPECT_EQ(quit_, c.programEnds);
    EXPECT_TRUE(opened_.empty());
    // The choice was saved when the job started.
    EXPECT_TRUE(fs::exists(dir_.Path() / "db" / "msr.ini"));
    EXPECT_TRUE(window_->Form().WaitForLiveWorkers());
    window_.reset();
    HttpSite().ClearRequests();
  }
}

// minaseru.exe itself: the first copy shows its window with the 47
// prefectures; a second one brings it back from the taskbar and ends with
// exit code 1, showing nothing; the first ends with 0 when its window is
// closed.
TEST_F(Win32MainWindowTest, SecondCopyBringsTheFirstToFront) {
  const fs::path program = dir_.Path() / "minaseru.exe";
  fs::copy_file(MINASERU_WINDOW_PROGRAM, program);
  const auto windowOf = [](const TChildProcess& process) {
    struct TSearch {
      DWORD id;
      HWND found;
    } search{static_cast<DWORD>(process.Id()), nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<TSearch*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner != s->id || !IsWindowVisible(window)) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  };

  const auto start = std::chrono::steady_clock::now();
  TChildProcess first(program, {}, dir_.Path() / "first.log");
  ASSERT_TRUE(first.Started());
  HWND window = nullptr;
  HWND list = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        window = windowOf(first);
        list = window != nullptr ? FindWindowExW(window, nullptr, L"ListBox", nullptr) : nullptr;
        return list != nullptr && SendMessageW(list, LB_GETCOUNT, 0, 0) == 47 &&
               SendMessageW(list, LB_GETCURSEL, 0, 0) == 0;
      },
      30s));
  const auto shown = std::chrono::steady_clock::now() - start;
  std::printf("The window with its 47 prefectures after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(shown).count()));

  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(window) != FALSE; }, 10s));
  TChildProcess second(program, {}, dir_.Path() / "second.log");
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_TRUE(WaitFor([&] { return IsIconic(window) == FALSE; }, 10s));

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_NE(ReadFileBytes(dir_.Path() / "db" / "msr.ini").find("SelOption=0"), std::string::npos);
}

}  // namespace
