// The designed layout both views build from: the radio buttons from the
// table of kinds, today's three kinds at the designed rectangles, and room
// for another kind without touching a view.

#include "app/DesignedLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/FrmMain.h"
#include "worker/kinds/ListingKinds.h"

namespace {

using TRectValues = std::array<int, 4>;  // left, top, width, height

TRectValues ValuesOf(const TDesignedRect& rect) { return {rect.Left, rect.Top, rect.Width, rect.Height}; }

bool Overlap(const TDesignedRect& a, const TDesignedRect& b) {
  return a.Left < b.Right() && b.Left < a.Right() && a.Top < b.Bottom() && b.Top < a.Bottom();
}

bool Inside(const TDesignedRect& inner, const TDesignedRect& outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right() <= outer.Right() &&
         inner.Bottom() <= outer.Bottom();
}

// The control of layout named name; the test fails when there is none.
const TDesignedControl& Named(const std::vector<TDesignedControl>& layout, std::string_view name) {
  for (const TDesignedControl& control : layout) {
    if (control.Name == name) return control;
  }
  ADD_FAILURE() << "no control " << name;
  return layout.front();
}

std::vector<std::string> Captions(int kinds) {
  std::vector<std::string> captions;
  for (int kind = 0; kind < kinds; ++kind) captions.push_back("kind " + std::to_string(kind));
  return captions;
}

TEST(DesignedLayoutTest, OneRadioButtonPerKindInsideGrp01) {
  const std::vector<TDesignedControl>& layout = DesignedLayout();
  const TDesignedControl* group = FindDesigned("grp01");
  ASSERT_NE(group, nullptr);
  std::vector<const TDesignedControl*> radios;
  for (const TDesignedControl& control : layout) {
    if (control.Type == TControlType::RadioButton) radios.push_back(&control);
  }
  ASSERT_EQ(radios.size(), ListingKinds().size());
  // Straight after their group box, in tab order.
  EXPECT_EQ(radios.front(), group + 1);
  for (std::size_t i = 0; i < radios.size(); ++i) {
    const TDesignedControl& radio = *radios[i];
    SCOPED_TRACE(radio.Name);
    EXPECT_EQ(radio.Name, "rdSel" + std::to_string(i + 1));
    EXPECT_EQ(radio.CaptionUtf8, ListingKinds()[i].CaptionUtf8);
    EXPECT_EQ(radio.Parent, "grp01");
    EXPECT_EQ(radio.Control, RadioButtonOf(static_cast<int>(i)));
    EXPECT_EQ(radio.Checked, i == 0);
    EXPECT_TRUE(radio.Handler == nullptr);
    EXPECT_EQ(radios[i], radios.front() + i);
    EXPECT_LE(radio.Rect.Left + kRadioMaxWidth, group->Rect.Width);
    EXPECT_LE(radio.Rect.Bottom(), group->Rect.Height);
  }
}

TEST(DesignedLayoutTest, RadioButtonsNeverTakeAnotherControlsName) {
  const TControl others[] = {TControl::chkArea,   TControl::cmbArea,  TControl::lstArea,
                             TControl::btnAction, TControl::btnClear, TControl::btnCancel};
  EXPECT_EQ(RadioButtonOf(0), TControl::rdSel1);
  EXPECT_EQ(RadioButtonOf(2), TControl::rdSel3);
  for (int kind = 0; kind < 12; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(IsRadioButton(RadioButtonOf(kind)));
    for (TControl other : others) EXPECT_NE(RadioButtonOf(kind), other);
  }
  for (TControl other : others) EXPECT_FALSE(IsRadioButton(other));
}

TEST(DesignedLayoutTest, ThreeKindsGiveTheDesignedWindow) {
  using THandler = void (TFrmMain::*)();
  struct TRow {
    const char* name;
    TControlType type;
    TRectValues rect;  // in the parent's client area
    const char* parent;
    const char* caption;
    bool visible;
    bool enabled;
    THandler handler;
  };
  const TRow rows[] = {
      {"chkArea", TControlType::CheckBox, {11, 12, 80, 14}, "", " 地域選択", true, true, &TFrmMain::chkAreaClick},
      {"cmbArea", TControlType::ComboBox, {98, 8, 110, 20}, "", "", true, true, &TFrmMain::cmbAreaClick},
      {"lstArea", TControlType::List, {8, 32, 200, 260}, "", "", true, true, &TFrmMain::lstAreaClickCheck},
      {"grp01", TControlType::GroupBox, {216, 26, 158, 94}, "", " 出力情報の選択 ", true, true, nullptr},
      {"rdSel1", TControlType::RadioButton, {11, 22, 130, 17}, "grp01", "kind 0", true, true, nullptr},
      {"rdSel2", TControlType::RadioButton, {11, 44, 130, 17}, "grp01", "kind 1", true, true, nullptr},
      {"rdSel3", TControlType::RadioButton, {11, 66, 130, 17}, "grp01", "kind 2", true, true, nullptr},
      {"btnAction",
       TControlType::PushButton,
       {216, 128, 158, 28},
       "",
       "取得開始 (&R)",
       true,
       true,
       &TFrmMain::btnActionClick},
      {"btnClear",
       TControlType::PushButton,
       {216, 156, 158, 28},
       "",
       "クリア (&N)",
       true,
       true,
       &TFrmMain::btnClearClick},
      {"btnCancel",
       TControlType::PushButton,
       {216, 184, 158, 28},
       "",
       "キャンセル (&C)",
       true,
       false,
       &TFrmMain::btnCancelClick},
      {"lblStatus", TControlType::Label, {358, 250, 16, 12}, "", "", true, true, nullptr},
      {"lblStatus2", TControlType::Label, {358, 266, 16, 12}, "", "", true, true, nullptr},
      {"prgBar", TControlType::ProgressBar, {216, 280, 158, 12}, "", "", false, true, nullptr},
      {"btnUpdateArea",
       TControlType::PushButton,
       {214, 3, 28, 17},
       "",
       "AR1",
       false,
       false,
       &TFrmMain::btnUpdateAreaClick},
      {"btnUpdateArea2",
       TControlType::PushButton,
       {243, 3, 28, 17},
       "",
       "AR2",
       false,
       false,
       &TFrmMain::btnUpdateArea2Click},
      {"btnUpdateArea3",
       TControlType::PushButton,
       {272, 3, 28, 17},
       "",
       "AR3",
       false,
       false,
       &TFrmMain::btnUpdateArea3Click},
  };
  const std::vector<TDesignedControl> layout = DesignedLayoutFor(Captions(3));
  ASSERT_EQ(layout.size(), std::size(rows));
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const TRow& row = rows[i];
    const TDesignedControl& control = layout[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(control.Name, row.name);
    EXPECT_EQ(control.Type, row.type);
    EXPECT_EQ(ValuesOf(control.Rect), row.rect);
    EXPECT_EQ(control.Parent, row.parent);
    EXPECT_EQ(control.CaptionUtf8, row.caption);
    EXPECT_EQ(control.Visible, row.visible);
    EXPECT_EQ(control.Enabled, row.enabled);
    EXPECT_TRUE(control.Handler == row.handler);
  }
}

TEST(DesignedLayoutTest, UpToFourKindsFitTheWindow) {
  const TDesignedRect client{0, 0, kFormClientWidth, kFormClientHeight};
  for (int kinds = 1; kinds <= 4; ++kinds) {
    SCOPED_TRACE(std::to_string(kinds) + " kinds");
    const std::vector<TDesignedControl> layout = DesignedLayoutFor(Captions(kinds));
    int radios = 0;
    for (const TDesignedControl& control : layout) {
      SCOPED_TRACE(control.Name);
      TDesignedRect widest = control.Rect;
      if (control.Type == TControlType::RadioButton) {
        ++radios;
        widest.Width = kRadioMaxWidth;
      }
      TDesignedRect area = client;
      if (!control.Parent.empty()) {
        const TDesignedRect& parent = Named(layout, control.Parent).Rect;
        area = {0, 0, parent.Width, parent.Height};
      }
      EXPECT_TRUE(Inside(widest, area));
      for (const TDesignedControl& other : layout) {
        if (&other == &control || other.Parent != control.Parent) continue;
        EXPECT_FALSE(Overlap(control.Rect, other.Rect)) << other.Name;
      }
    }
    EXPECT_EQ(radios, kinds);
    // The status lines and the bar keep their places at the bottom.
    EXPECT_EQ(Named(layout, "lblStatus").Rect.Top, 250);
    EXPECT_EQ(Named(layout, "lblStatus2").Rect.Top, 266);
    EXPECT_EQ(Named(layout, "prgBar").Rect.Top, 280);
  }
}

// A face wider than the design's: the radio buttons widen, then the
// right-hand column takes what is missing from the gap beside it and then
// from the area list's side.
TEST(DesignedLayoutTest, RoomForWiderRadioCaptions) {
  struct TRow {
    const char* name;
    int radioWidth;
    int radioShown;  // the radio buttons' width
    int growth;      // the column's, to the left
    int listGives;   // of the area list's and the combo box's width
  };
  const TRow rows[] = {
      {"captions narrower than designed: the design", 100, 130, 0, 0},
      {"as wide as designed", 130, 130, 0, 0},
      {"wider, within the group box", 140, 140, 0, 0},
      {"the group box's inner width", 143, 143, 0, 0},
      {"3 pixels more: from the gap", 146, 146, 3, 0},
      {"IPAPGothic: 4 from the gap, 8 from the list", 155, 155, 12, 8},
      {"wider than the list can spare: as much as it can", 300, 159, 16, 12},
  };
  const std::set<std::string> column = {"grp01", "btnAction", "btnClear", "btnCancel", "prgBar"};
  const std::set<std::string> listSide = {"lstArea", "cmbArea"};
  const std::vector<TDesignedControl>& designed = DesignedLayout();
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<TDesignedControl> layout = WithRoomForRadios(designed, row.radioWidth);
    ASSERT_EQ(layout.size(), designed.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
      const TDesignedRect& rect = layout[i].Rect;
      TDesignedRect expected = designed[i].Rect;
      SCOPED_TRACE(layout[i].Name);
      if (layout[i].Type == TControlType::RadioButton) {
        expected.Width = row.radioShown;
      } else if (column.contains(layout[i].Name)) {
        expected.Left -= row.growth;
        expected.Width += row.growth;
      } else if (listSide.contains(layout[i].Name)) {
        expected.Width -= row.listGives;
      }
      EXPECT_EQ(ValuesOf(rect), ValuesOf(expected));
    }
    // The radio buttons stay clear of the group box's right frame (4 pixels
    // as designed: 158 - 11 - 143); nothing overlaps.
    const TDesignedRect& group = Named(layout, "grp01").Rect;
    for (const TDesignedControl& control : layout) {
      SCOPED_TRACE(control.Name);
      if (control.Parent == "grp01") {
        EXPECT_LE(control.Rect.Right(), group.Width - 4);
      }
      for (const TDesignedControl& other : layout) {
        if (&other == &control || other.Parent != control.Parent) continue;
        EXPECT_FALSE(Overlap(control.Rect, other.Rect)) << other.Name;
      }
    }
  }
}

}  // namespace
