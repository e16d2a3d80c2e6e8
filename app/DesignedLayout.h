#pragma once

// The main window as designed, once for both views: every control in tab
// order with its type, place, caption, state at creation, the name the
// logic knows it by and the handler a click runs. The radio buttons come
// from the table of listing kinds, one each, and the controls below them
// move down to make room, so a new kind needs no view code. How a control
// looks on a toolkit (classes, styles, fonts) is the view's.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainView.h"

class TFrmMain;

// The window's client area at 96 DPI.
constexpr int kFormClientWidth = 382;
constexpr int kFormClientHeight = 301;

// The most a radio button may take across in the designed group box: its
// inner width. A face wider than the design's may widen them up to it, and
// beyond it with WithRoomForRadios.
constexpr int kRadioMaxWidth = 143;

// The most the right-hand column may grow to the left for the radio
// buttons: the gap between it and the area list narrows to kColumnsMinGap,
// and the area list and the combo box above it give up the rest of their
// width (the longest city, 「さいたま市中央区」, still fits).
constexpr int kColumnMaxGrowth = 16;
constexpr int kColumnsMinGap = 4;

// What a control is; each view draws it in its own way.
enum class TControlType { CheckBox, ComboBox, List, GroupBox, RadioButton, PushButton, Label, ProgressBar };

// A rectangle in pixels at 96 DPI.
struct TDesignedRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
};

// One control of the designed window.
struct TDesignedControl {
  std::string Name{};  // the design's name: "chkArea", "rdSel2"
  TControlType Type = TControlType::Label;
  TDesignedRect Rect{};               // left, top, width, height in the client area of Parent
  std::string Parent{};               // the group box that holds it; empty: the form
  std::string CaptionUtf8{};          // text, title or caption; empty for the logic's labels
  bool Visible = true;                // at creation
  bool Enabled = true;                // at creation
  bool Checked = false;               // at creation: the first radio button
  std::optional<TControl> Control{};  // the logic addresses it as this
  // What the user's click runs (the combo box: a choice made, by the
  // drop-down list closing on another item or Enter in it, or an arrow key
  // in the closed box; the list: a check mark toggled); null for none.
  void (TFrmMain::*Handler)() = nullptr;
};

// The window's controls in tab order, with one radio button per listing
// kind (ListingKinds(), rdSel1 for the first).
const std::vector<TDesignedControl>& DesignedLayout();

// The controls laid out for radio buttons with these captions (UTF-8), one
// per kind; DesignedLayout() is this for the kinds' captions.
std::vector<TDesignedControl> DesignedLayoutFor(const std::vector<std::string>& radioCaptionsUtf8);

// The control of DesignedLayout() named name ("grp01"), or null.
const TDesignedControl* FindDesigned(std::string_view name);

// layout with room for radio buttons radioWidth pixels across (at 96 DPI),
// their captions whole in a face wider than the design's without setting
// them narrower: the radio buttons widen up to their group box's inner
// edge, then the group box and the controls below it widen to the left by
// what is still missing, up to kColumnMaxGrowth, into the gap beside them
// and then the width of the area list and the combo box. Where the
// captions fit, layout as it is.
std::vector<TDesignedControl> WithRoomForRadios(std::vector<TDesignedControl> layout, int radioWidth);

// The control of layout named name ("grp01"), or null.
const TDesignedControl* FindIn(const std::vector<TDesignedControl>& layout, std::string_view name);
