#include "app/DesignedLayout.h"

#include <algorithm>

#include "app/FrmMain.h"
#include "worker/kinds/ListingKinds.h"

namespace {

// The radio buttons stand one below the other in grp01, 22 pixels apart;
// the group box ends 11 pixels under the last one.
constexpr int kRadioLeft = 11;
constexpr int kFirstRadioTop = 22;
constexpr int kRadioPitch = 22;
constexpr int kRadioWidth = 130;
constexpr int kRadioHeight = 17;
constexpr int kGroupFrameHeight = 28;
// Start, Clear and Cancel follow the group box, one under the other.
constexpr int kButtonsGap = 8;
constexpr int kButtonHeight = 28;

std::vector<TDesignedControl> MakeLayout() {
  std::vector<std::string> captions;
  for (const TListingKindInfo& kind : ListingKinds()) captions.emplace_back(kind.CaptionUtf8);
  return DesignedLayoutFor(captions);
}

}  // namespace

std::vector<TDesignedControl> DesignedLayoutFor(const std::vector<std::string>& radioCaptionsUtf8) {
  const int kinds = static_cast<int>(radioCaptionsUtf8.size());
  const TDesignedRect group{216, 26, 158, kGroupFrameHeight + kRadioPitch * kinds};
  const auto button = [&](int row) {
    return TDesignedRect{group.Left, group.Bottom() + kButtonsGap + kButtonHeight * row, group.Width, kButtonHeight};
  };

  std::vector<TDesignedControl> controls = {
      {.Name = "chkArea",
       .Type = TControlType::CheckBox,
       .Rect = {11, 12, 80, 14},
       .CaptionUtf8 = " 地域選択",
       .Control = TControl::chkArea,
       .Handler = &TFrmMain::chkAreaClick},
      // Its items are the prefectures (TFrmMain::PrefectureItems()).
      {.Name = "cmbArea",
       .Type = TControlType::ComboBox,
       .Rect = {98, 8, 110, 20},
       .Control = TControl::cmbArea,
       .Handler = &TFrmMain::cmbAreaClick},
      {.Name = "lstArea",
       .Type = TControlType::List,
       .Rect = {8, 32, 200, 260},
       .Control = TControl::lstArea,
       .Handler = &TFrmMain::lstAreaClickCheck},
      {.Name = "grp01", .Type = TControlType::GroupBox, .Rect = group, .CaptionUtf8 = " 出力情報の選択 "},
  };
  for (int kind = 0; kind < kinds; ++kind) {
    controls.push_back({.Name = "rdSel" + std::to_string(kind + 1),
                        .Type = TControlType::RadioButton,
                        .Rect = {kRadioLeft, kFirstRadioTop + kRadioPitch * kind, kRadioWidth, kRadioHeight},
                        .Parent = "grp01",
                        .CaptionUtf8 = radioCaptionsUtf8[static_cast<std::size_t>(kind)],
                        .Checked = kind == 0,
                        .Control = RadioButtonOf(kind)});
  }
  const TDesignedControl below[] = {
      {.Name = "btnAction",
       .Type = TControlType::PushButton,
       .Rect = button(0),
       .CaptionUtf8 = "取得開始 (&R)",
       .Control = TControl::btnAction,
       .Handler = &TFrmMain::btnActionClick},
      {.Name = "btnClear",
       .Type = TControlType::PushButton,
       .Rect = button(1),
       .CaptionUtf8 = "クリア (&N)",
       .Control = TControl::btnClear,
       .Handler = &TFrmMain::btnClearClick},
      {.Name = "btnCancel",
       .Type = TControlType::PushButton,
       .Rect = button(2),
       .CaptionUtf8 = "キャンセル (&C)",
       .Enabled = false,
       .Control = TControl::btnCancel,
       .Handler = &TFrmMain::btnCancelClick},
      // At the bottom, whatever the kinds; their captions come from the
      // window's logic, which starts them as designed.
      {.Name = "lblStatus", .Type = TControlType::Label, .Rect = {358, 250, 16, 12}},
      {.Name = "lblStatus2", .Type = TControlType::Label, .Rect = {358, 266, 16, 12}},
      {.Name = "prgBar", .Type = TControlType::ProgressBar, .Rect = {216, 280, 158, 12}, .Visible = false},
      // The maintenance commands: nothing shows or enables these buttons.
      {.Name = "btnUpdateArea",
       .Type = TControlType::PushButton,
       .Rect = {214, 3, 28, 17},
       .CaptionUtf8 = "AR1",
       .Visible = false,
       .Enabled = false,
       .Handler = &TFrmMain::btnUpdateAreaClick},
      {.Name = "btnUpdateArea2",
       .Type = TControlType::PushButton,
       .Rect = {243, 3, 28, 17},
       .CaptionUtf8 = "AR2",
       .Visible = false,
       .Enabled = false,
       .Handler = &TFrmMain::btnUpdateArea2Click},
      {.Name = "btnUpdateArea3",
       .Type = TControlType::PushButton,
       .Rect = {272, 3, 28, 17},
       .CaptionUtf8 = "AR3",
       .Visible = false,
       .Enabled = false,
       .Handler = &TFrmMain::btnUpdateArea3Click},
  };
  controls.insert(controls.end(), std::begin(below), std::end(below));
  return controls;
}

const std::vector<TDesignedControl>& DesignedLayout() {
  static const std::vector<TDesignedControl> layout = MakeLayout();
  return layout;
}

const TDesignedControl* FindDesigned(std::string_view name) { return FindIn(DesignedLayout(), name); }

const TDesignedControl* FindIn(const std::vector<TDesignedControl>& layout, std::string_view name) {
  for (const TDesignedControl& control : layout) {
    if (control.Name == name) return &control;
  }
  return nullptr;
}

std::vector<TDesignedControl> WithRoomForRadios(std::vector<TDesignedControl> layout, int radioWidth) {
  const TDesignedControl* group = FindIn(layout, "grp01");
  const TDesignedControl* list = FindIn(layout, "lstArea");
  if (group == nullptr || list == nullptr) return layout;
  // The column is every control of the form that starts at the group box's
  // left edge; the list's side, every one that ends at the list's right
  // edge.
  const int growth = std::clamp(radioWidth - kRadioMaxWidth, 0, kColumnMaxGrowth);
  const int columnLeft = group->Rect.Left;
  const int listRight = list->Rect.Right();
  const int listGives = std::max(0, growth - std::max(0, columnLeft - listRight - kColumnsMinGap));
  for (TDesignedControl& control : layout) {
    if (!control.Parent.empty()) continue;
    if (control.Rect.Left == columnLeft) {
      control.Rect.Left -= growth;
      control.Rect.Width += growth;
    } else if (control.Rect.Right() == listRight) {
      control.Rect.Width -= listGives;
    }
  }
  for (TDesignedControl& control : layout) {
    if (control.Type != TControlType::RadioButton) continue;
    control.Rect.Width = std::max(control.Rect.Width, std::min(radioWidth, kRadioMaxWidth + growth));
  }
  return layout;
}
