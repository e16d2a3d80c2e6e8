#include "app/FrmMain.h"

#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/Dialogs.h"
#include "app/GuiJobHost.h"
#include "app/taskbar/TaskbarProgress.h"
#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "common/CodePage.h"
#include "worker/ListingKinds.h"
#include "worker/RunRules.h"

namespace {

// The status labels grow to the left from this right edge.
constexpr int kStatusRight = 374;

QString FromSjis(const std::string& sjis) { return QString::fromStdString(Cp932ToUtf8(sjis)); }

}  // namespace

TFrmMain::TFrmMain(QWidget* parent) : QWidget(parent) {
  setObjectName("FrmMain");
  setWindowTitle("ミナセル");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(382, 301);
  move(0, 0);
  CreateControls();

  // Every handler runs guarded: an error it does not handle itself is shown
  // and the window goes on.
  connect(chkArea, &QCheckBox::toggled, this, [this] { RunHandler([this] { chkAreaClick(); }); });
  connect(lstArea, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!settingChecks_) RunHandler([this, item] { lstAreaClickCheck(item); });
  });
  connect(cmbArea, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { RunHandler([this, index] { cmbAreaClick(index); }); });
  const std::pair<QPushButton*, void (TFrmMain::*)()> buttons[] = {{btnClear, &TFrmMain::btnClearClick},
                                                                   {btnAction, &TFrmMain::btnActionClick},
                                                                   {btnUpdateArea, &TFrmMain::btnUpdateAreaClick},
                                                                   {btnUpdateArea2, &TFrmMain::btnUpdateArea2Click},
                                                                   {btnUpdateArea3, &TFrmMain::btnUpdateArea3Click}};
  for (const auto& [button, handler] : buttons) {
    connect(button, &QPushButton::clicked, this,
            [this, handler = handler] { RunHandler([this, handler] { (this->*handler)(); }); });
  }
  connect(btnCancel, &QPushButton::clicked, this, [this] { RunHandler([this] { btnCancelClick(nullptr); }); });
  const std::pair<QRadioButton*, OutputKind> kinds[] = {{rdSel1, OutputKind::YamatoCenters},
                                                        {rdSel2, OutputKind::YamatoAreaStores},
                                                        {rdSel3, OutputKind::SagawaBranches}};
  for (const auto& [radio, kind] : kinds) {
    connect(radio, &QRadioButton::toggled, this, [this, kind = kind](bool checked) {
      if (checked) checkedKind_ = kind;
    });
  }

#if defined(Q_OS_WIN)
  SetTaskbarWindow(winId());
#endif
  TaskbarReady = InitializeTaskbarAPI();
  // A file that cannot be looked at (a folder without permission) is as
  // good as missing: AfterShow says so.
  std::error_code ec;
  DbPresent = std::filesystem::is_regular_file(AreaDbPath(), ec);
}

void TFrmMain::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    TDialogs::ShowException(this, QString::fromStdString(error.what()));
  } catch (...) {
    TDialogs::ShowException(this, QString());
  }
}

TFrmMain::~TFrmMain() = default;

TAreaDb& TFrmMain::Db() {
  if (!db_) db_ = std::make_unique<TAreaDb>(AreaDbPath());
  return *db_;
}

void TFrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Runs once the window is on the screen and the show has finished.
  QMetaObject::invokeMethod(
      this, [this] { RunHandler([this] { AfterShow(); }); }, Qt::QueuedConnection);
}

void TFrmMain::AfterShow() {
  if (!DbPresent) {
    TDialogs::Message(this, {"DBファイルの設定が正しくありません。\n管理者に確認してください。", "設定エラー",
                             TMessageIcon::Information, false, false, true});
    TDialogs::Terminate();
    return;
  }
  try {
    LoadSettings();
  } catch (const std::exception& error) {
    ShowDatabaseError(error);
  }
}

void TFrmMain::ShowDatabaseError(const std::exception& error) {
  TDialogs::Message(this, {QString::fromStdString(error.what()), "Error", TMessageIcon::Information, false, false,
                           true});
}

void TFrmMain::RefillAreaList() {
  settingChecks_ = true;
  lstArea->clear();
  settingChecks_ = false;
  const TStringList items = AreaListItems(Db(), cmbArea->currentIndex());
  lstArea->setUpdatesEnabled(false);
  settingChecks_ = true;
  for (const std::string& name : items) {
    auto* item = new QListWidgetItem(FromSjis(name), lstArea);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(0, 16));
  }
  settingChecks_ = false;
  lstArea->setUpdatesEnabled(true);
}

TAreaChoice TFrmMain::AreaChoice() const {
  TAreaChoice choice;
  choice.Shape = Listing(CheckedKind()).Shape;
  choice.SelectedIndex = cmbArea->currentIndex();
  choice.SelectedText = Utf8ToCp932(cmbArea->currentText().toStdString());
  for (int row = 0; row < lstArea->count(); ++row) choice.Checked.push_back(IsChecked(row));
  return choice;
}

bool TFrmMain::IsChecked(int row) const { return lstArea->item(row)->checkState() == Qt::Checked; }

void TFrmMain::SetItemChecked(int row, bool checked) {
  settingChecks_ = true;
  lstArea->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  settingChecks_ = false;
}

void TFrmMain::SetAllChecked(bool checked) {
  for (int row = 0; row < lstArea->count(); ++row) SetItemChecked(row, checked);
}

void TFrmMain::SelectRow(int row) {
  if (lstArea->count() > 0) lstArea->setCurrentRow(row);
}

void TFrmMain::chkAreaClick() { SetAllChecked(chkArea->isChecked()); }

void TFrmMain::lstAreaClickCheck(QListWidgetItem*) {
  bool anyUnchecked = false;
  for (int row = 0; row < lstArea->count() && !anyUnchecked; ++row) anyUnchecked = !IsChecked(row);
  // The check box follows the list without running its own handler.
  const QSignalBlocker blocker(chkArea);
  if (chkArea->isChecked() && anyUnchecked) {
    chkArea->setChecked(false);
  } else if (!chkArea->isChecked() && !anyUnchecked) {
    chkArea->setChecked(true);
  }
}

void TFrmMain::cmbAreaClick(int) {
  try {
    RefillAreaList();
  } catch (const std::exception& error) {
    ShowDatabaseError(error);
    return;
  }
  if (lstArea->count() > 0) {
    SelectRow(0);
    lstArea->setFocus();
  }
}

void TFrmMain::btnClearClick() {
  if (TDialogs::Message(this, {"設定した条件を初期化します。\nよろしいですか？", "変更確認", TMessageIcon::Question,
                               true, false, true}) != TMessageAnswer::Yes) {
    return;
  }
  rdSel1->setChecked(true);
  chkArea->setChecked(false);
  try {
    if (cmbArea->currentIndex() != 0) {
      cmbArea->setCurrentIndex(0);
      RefillAreaList();
    }
  } catch (const std::exception& error) {
    ShowDatabaseError(error);
    return;
  }
  SetAllChecked(false);
  SelectRow(0);
  lstArea->setFocus();
}

void TFrmMain::ShowStatus(const QString& status, const QString& status2) {
  const std::pair<QLabel*, const QString*> labels[] = {{lblStatus, &status}, {lblStatus2, &status2}};
  for (const auto& [label, text] : labels) {
    label->setText(*text);
    label->adjustSize();
    label->move(kStatusRight - label->width(), label->y());
  }
}
