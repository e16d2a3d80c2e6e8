// The window's controls, made from the designed layout (DesignedLayout())
// in tab order, each at its designed position and size.

#include "app/qt/QtMainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/DesignedLayout.h"
#include "app/FrmMain.h"
#include "areadb/Prefectures.h"

namespace {

// The designed font is not on Linux; a proportional Gothic stands in for it.
constexpr const char* kFormFont = "ＭＳ Ｐゴシック";

struct TFonts {
  QFont List;
  QFont Radio;
};

// A control of designed's type with its caption, as this view draws it.
QWidget* MakeControl(const TDesignedControl& designed, QWidget* parent, const TFonts& fonts) {
  const QString caption = QString::fromStdString(designed.CaptionUtf8);
  switch (designed.Type) {
    case TControlType::CheckBox:
      return new QCheckBox(caption, parent);
    case TControlType::ComboBox: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      combo->setMaxVisibleItems(20);
      // A list popup, which keeps to the 20 items (the native-looking one shows all).
      combo->setStyleSheet("QComboBox { combobox-popup: 0; }");
      return combo;
    }
    case TControlType::List: {
      auto* list = new QListWidget(parent);
      list->setFont(fonts.List);
      list->setUniformItemSizes(true);
      list->setAttribute(Qt::WA_InputMethodEnabled, false);
      return list;
    }
    case TControlType::GroupBox:
      return new QGroupBox(caption, parent);
    case TControlType::RadioButton: {
      auto* radio = new QRadioButton(caption, parent);
      radio->setFont(fonts.Radio);
      radio->setChecked(designed.Checked);
      return radio;
    }
    case TControlType::PushButton:
      return new QPushButton(caption, parent);
    case TControlType::Label: {
      auto* label = new QLabel(caption, parent);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      return label;
    }
    case TControlType::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
  }
  return new QWidget(parent);
}

}  // namespace

void TQtMainWindow::CreateControls() {
  QFont::insertSubstitutions(kFormFont, {"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "VL PGothic"});
  QFont formFont(kFormFont);
  formFont.setPixelSize(12);
  setFont(formFont);
  TFonts fonts{.List = QFont(kFormFont), .Radio = formFont};
  fonts.List.setPixelSize(13);
  // The radio buttons take the group box's inner width, and their captions
  // are set a tenth narrower: in IPAPGothic "ヤマト エリア別直営店一覧" is
  // 136 pixels, and with the indicator before it even 143 would cut "覧" off
  // (the designed 130 cut "一覧").
  fonts.Radio.setStretch(90);

  QWidget* previousStop = nullptr;
  for (const TDesignedControl& designed : DesignedLayout()) {
    QWidget* parent = designed.Parent.empty() ? this : Find(designed.Parent);
    QWidget* control = MakeControl(designed, parent, fonts);
    control->setObjectName(QString::fromStdString(designed.Name));
    const TDesignedRect& rect = designed.Rect;
    const int width = designed.Type == TControlType::RadioButton ? kRadioMaxWidth : rect.Width;
    control->setGeometry(rect.Left, rect.Top, width, rect.Height);
    if (!designed.Visible) control->hide();
    if (!designed.Enabled) control->setEnabled(false);
    if (designed.Control) controls_[*designed.Control] = control;
    // Tab follows the design's order.
    if (control->focusPolicy() & Qt::TabFocus) {
      if (previousStop != nullptr) setTabOrder(previousStop, control);
      previousStop = control;
    }
  }

  cmbArea_ = qobject_cast<QComboBox*>(Find("cmbArea"));
  for (const std::string& name : TFrmMain::PrefectureItems()) cmbArea_->addItem(QString::fromStdString(name));
  cmbArea_->setCurrentIndex(0);
  lstArea_ = qobject_cast<QListWidget*>(Find("lstArea"));
  for (const std::string& name : PrefectureNamesUtf8()) AddAreaItem(QString::fromStdString(name));
  prgBar_ = qobject_cast<QProgressBar*>(Find("prgBar"));
}
