// The window's controls, each at its designed position and size (pixels of
// the client area), in tab order.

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

#include "app/FrmMain.h"
#include "areadb/Prefectures.h"

namespace {

// The designed font is not on Linux; a proportional Gothic stands in for it.
constexpr const char* kFormFont = "ＭＳ Ｐゴシック";

template <typename T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* control = new T(parent);
  control->setObjectName(name);
  control->setGeometry(left, top, width, height);
  return control;
}

}  // namespace

void TQtMainWindow::CreateControls() {
  QFont::insertSubstitutions(kFormFont, {"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "VL PGothic"});
  QFont formFont(kFormFont);
  formFont.setPixelSize(12);
  setFont(formFont);

  chkArea_ = Make<QCheckBox>(this, "chkArea", 11, 12, 80, 14);
  chkArea_->setText(" 地域選択");

  cmbArea_ = Make<QComboBox>(this, "cmbArea", 98, 8, 110, 20);
  cmbArea_->setEditable(false);
  cmbArea_->setMaxVisibleItems(20);
  // A list popup, which keeps to the 20 items (the native-looking one shows all).
  cmbArea_->setStyleSheet("QComboBox { combobox-popup: 0; }");
  for (const std::string& name : TFrmMain::PrefectureItems()) cmbArea_->addItem(QString::fromStdString(name));
  cmbArea_->setCurrentIndex(0);

  lstArea_ = Make<QListWidget>(this, "lstArea", 8, 32, 200, 260);
  QFont listFont(kFormFont);
  listFont.setPixelSize(13);
  lstArea_->setFont(listFont);
  lstArea_->setUniformItemSizes(true);
  lstArea_->setAttribute(Qt::WA_InputMethodEnabled, false);
  for (const std::string& name : PrefectureNamesUtf8()) AddAreaItem(QString::fromStdString(name));

  grp01_ = Make<QGroupBox>(this, "grp01", 216, 26, 158, 94);
  grp01_->setTitle(" 出力情報の選択 ");
  // The radio buttons take the group box's inner width, and their captions
  // are set a tenth narrower: in IPAPGothic "ヤマト エリア別直営店一覧" is
  // 136 pixels, and with the indicator before it even 143 would cut "覧" off
  // (the designed 130 cut "一覧").
  constexpr int kRadioWidth = 143;
  QFont radioFont = formFont;
  radioFont.setStretch(90);
  rdSel1_ = Make<QRadioButton>(grp01_, "rdSel1", 11, 22, kRadioWidth, 17);
  rdSel1_->setText("ヤマト 宅急便センター");
  rdSel1_->setChecked(true);
  rdSel2_ = Make<QRadioButton>(grp01_, "rdSel2", 11, 44, kRadioWidth, 17);
  rdSel2_->setText("ヤマト エリア別直営店一覧");
  rdSel3_ = Make<QRadioButton>(grp01_, "rdSel3", 11, 66, kRadioWidth, 17);
  rdSel3_->setText("佐川急便 営業所");
  for (QRadioButton* radio : {rdSel1_, rdSel2_, rdSel3_}) radio->setFont(radioFont);

  btnAction_ = Make<QPushButton>(this, "btnAction", 216, 128, 158, 28);
  btnAction_->setText("取得開始 (&R)");
  btnClear_ = Make<QPushButton>(this, "btnClear", 216, 156, 158, 28);
  btnClear_->setText("クリア (&N)");
  btnCancel_ = Make<QPushButton>(this, "btnCancel", 216, 184, 158, 28);
  btnCancel_->setText("キャンセル (&C)");
  btnCancel_->setEnabled(false);

  lblStatus_ = Make<QLabel>(this, "lblStatus", 358, 250, 16, 12);
  lblStatus2_ = Make<QLabel>(this, "lblStatus2", 358, 266, 16, 12);
  // Their captions come from the window's logic, which starts them as designed.
  for (QLabel* label : {lblStatus_, lblStatus2_}) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  prgBar_ = Make<QProgressBar>(this, "prgBar", 216, 280, 158, 12);
  prgBar_->setTextVisible(false);
  prgBar_->setRange(0, 100);
  prgBar_->setValue(0);
  prgBar_->hide();

  // The maintenance commands: nothing shows or enables these buttons.
  btnUpdateArea_ = Make<QPushButton>(this, "btnUpdateArea", 214, 3, 28, 17);
  btnUpdateArea_->setText("AR1");
  btnUpdateArea2_ = Make<QPushButton>(this, "btnUpdateArea2", 243, 3, 28, 17);
  btnUpdateArea2_->setText("AR2");
  btnUpdateArea3_ = Make<QPushButton>(this, "btnUpdateArea3", 272, 3, 28, 17);
  btnUpdateArea3_->setText("AR3");
  for (QPushButton* button : {btnUpdateArea_, btnUpdateArea2_, btnUpdateArea3_}) {
    button->hide();
    button->setEnabled(false);
  }

  QWidget* const tabOrder[] = {chkArea_,   cmbArea_,  lstArea_,   rdSel1_,        rdSel2_,         rdSel3_,
                               btnAction_, btnClear_, btnCancel_, btnUpdateArea_, btnUpdateArea2_, btnUpdateArea3_};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
}
