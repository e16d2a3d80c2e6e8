// The window's controls, each at its designed position and size (pixels of
// the client area), in tab order.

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

void TFrmMain::CreateControls() {
  QFont::insertSubstitutions(kFormFont, {"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "VL PGothic"});
  QFont formFont(kFormFont);
  formFont.setPixelSize(12);
  setFont(formFont);

  chkArea = Make<QCheckBox>(this, "chkArea", 11, 12, 80, 14);
  chkArea->setText(" 地域選択");

  cmbArea = Make<QComboBox>(this, "cmbArea", 98, 8, 110, 20);
  cmbArea->setEditable(false);
  cmbArea->setMaxVisibleItems(20);
  // A list popup, which keeps to the 20 items (the native-looking one shows all).
  cmbArea->setStyleSheet("QComboBox { combobox-popup: 0; }");
  cmbArea->addItem("（全都道府県）");
  for (const std::string& name : PrefectureNamesUtf8()) cmbArea->addItem(QString::fromStdString(name));
  cmbArea->setCurrentIndex(0);

  lstArea = Make<QListWidget>(this, "lstArea", 8, 32, 200, 260);
  QFont listFont(kFormFont);
  listFont.setPixelSize(13);
  lstArea->setFont(listFont);
  lstArea->setUniformItemSizes(true);
  lstArea->setAttribute(Qt::WA_InputMethodEnabled, false);
  for (const std::string& name : PrefectureNamesUtf8()) {
    auto* item = new QListWidgetItem(QString::fromStdString(name), lstArea);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(0, 16));
  }

  grp01 = Make<QGroupBox>(this, "grp01", 216, 26, 158, 94);
  grp01->setTitle(" 出力情報の選択 ");
  // The radio buttons take the group box's inner width, and their captions
  // are set a tenth narrower: in IPAPGothic "ヤマト エリア別直営店一覧" is
  // 136 pixels, and with the indicator before it even 143 would cut "覧" off
  // (the designed 130 cut "一覧").
  constexpr int kRadioWidth = 143;
  QFont radioFont = formFont;
  radioFont.setStretch(90);
  rdSel1 = Make<QRadioButton>(grp01, "rdSel1", 11, 22, kRadioWidth, 17);
  rdSel1->setText("ヤマト 宅急便センター");
  rdSel1->setChecked(true);
  rdSel2 = Make<QRadioButton>(grp01, "rdSel2", 11, 44, kRadioWidth, 17);
  rdSel2->setText("ヤマト エリア別直営店一覧");
  rdSel3 = Make<QRadioButton>(grp01, "rdSel3", 11, 66, kRadioWidth, 17);
  rdSel3->setText("佐川急便 営業所");
  for (QRadioButton* radio : {rdSel1, rdSel2, rdSel3}) radio->setFont(radioFont);

  btnAction = Make<QPushButton>(this, "btnAction", 216, 128, 158, 28);
  btnAction->setText("取得開始 (&R)");
  btnClear = Make<QPushButton>(this, "btnClear", 216, 156, 158, 28);
  btnClear->setText("クリア (&N)");
  btnCancel = Make<QPushButton>(this, "btnCancel", 216, 184, 158, 28);
  btnCancel->setText("キャンセル (&C)");
  btnCancel->setEnabled(false);

  lblStatus = Make<QLabel>(this, "lblStatus", 358, 250, 16, 12);
  lblStatus2 = Make<QLabel>(this, "lblStatus2", 358, 266, 16, 12);
  for (QLabel* label : {lblStatus, lblStatus2}) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ShowStatus("　　", "　　");

  prgBar = Make<QProgressBar>(this, "prgBar", 216, 280, 158, 12);
  prgBar->setTextVisible(false);
  prgBar->setRange(0, 100);
  prgBar->setValue(0);
  prgBar->hide();

  // The maintenance commands: nothing shows or enables these buttons.
  btnUpdateArea = Make<QPushButton>(this, "btnUpdateArea", 214, 3, 28, 17);
  btnUpdateArea->setText("AR1");
  btnUpdateArea2 = Make<QPushButton>(this, "btnUpdateArea2", 243, 3, 28, 17);
  btnUpdateArea2->setText("AR2");
  btnUpdateArea3 = Make<QPushButton>(this, "btnUpdateArea3", 272, 3, 28, 17);
  btnUpdateArea3->setText("AR3");
  for (QPushButton* button : {btnUpdateArea, btnUpdateArea2, btnUpdateArea3}) {
    button->hide();
    button->setEnabled(false);
  }

  QWidget* const tabOrder[] = {chkArea, cmbArea, lstArea, rdSel1, rdSel2, rdSel3, btnAction,
                               btnClear, btnCancel, btnUpdateArea, btnUpdateArea2, btnUpdateArea3};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
}
