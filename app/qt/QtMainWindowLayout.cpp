// The window's controls, made from the designed layout (DesignedLayout())
// in tab order, each at its designed position and size in logical pixels,
// which Qt scales to the screen.

#include "app/qt/QtMainWindow.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "app/DesignedLayout.h"
#include "app/FrmMain.h"
#include "areadb/Prefectures.h"

namespace {

// The designed font is not on Linux; a proportional Gothic stands in for it.
constexpr const char* kFormFont = "ＭＳ Ｐゴシック";

// The width radio needs to show its caption whole: the caption, and the
// indicator and the spacing the style puts before it.
int CaptionWidth(const QRadioButton& radio) {
  QStyleOptionButton option;
  option.initFrom(&radio);
  option.text = radio.text();
  const int contents = radio.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &radio).width();
  return radio.fontMetrics().horizontalAdvance(radio.text()) + option.rect.width() - contents;
}

// A control of designed's type with its caption, as this view draws it.
QWidget* MakeControl(const TDesignedControl& designed, QWidget* parent, const QFont& listFont) {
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
      list->setFont(listFont);
      list->setUniformItemSizes(true);
      list->setAttribute(Qt::WA_InputMethodEnabled, false);
      return list;
    }
    case TControlType::GroupBox:
      return new QGroupBox(caption, parent);
    case TControlType::RadioButton: {
      auto* radio = new QRadioButton(caption, parent);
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
  QFont listFont(kFormFont);
  listFont.setPixelSize(13);

  QWidget* previousStop = nullptr;
  int radioWidth = 0;
  for (const TDesignedControl& designed : DesignedLayout()) {
    QWidget* parent = designed.Parent.empty() ? this : Find(designed.Parent);
    QWidget* control = MakeControl(designed, parent, listFont);
    control->setObjectName(QString::fromStdString(designed.Name));
    if (auto* radio = qobject_cast<QRadioButton*>(control)) radioWidth = std::max(radioWidth, CaptionWidth(*radio));
    if (!designed.Visible) control->hide();
    if (!designed.Enabled) control->setEnabled(false);
    if (designed.Control) controls_[*designed.Control] = control;
    // Tab follows the design's order.
    if (control->focusPolicy() & Qt::TabFocus) {
      if (previousStop != nullptr) setTabOrder(previousStop, control);
      previousStop = control;
    }
  }

  // Each radio button's caption whole in the face at hand, never set
  // narrower: in IPAPGothic "ヤマト エリア別直営店一覧" is 136 pixels, and
  // with the indicator before it more than the group box holds, so the
  // buttons take the room they need, which may widen the right-hand column.
  laidOut_ = WithRoomForRadios(DesignedLayout(), radioWidth);
  for (const TDesignedControl& designed : laidOut_) {
    const TDesignedRect& rect = designed.Rect;
    Find(designed.Name)->setGeometry(rect.Left, rect.Top, rect.Width, rect.Height);
  }

  cmbArea_ = qobject_cast<QComboBox*>(Find("cmbArea"));
  for (const std::string& name : TFrmMain::PrefectureItems()) cmbArea_->addItem(QString::fromStdString(name));
  cmbArea_->setCurrentIndex(0);
  lstArea_ = qobject_cast<QListWidget*>(Find("lstArea"));
  for (const std::string& name : PrefectureNamesUtf8()) AddAreaItem(QString::fromStdString(name));
  prgBar_ = qobject_cast<QProgressBar*>(Find("prgBar"));
}
