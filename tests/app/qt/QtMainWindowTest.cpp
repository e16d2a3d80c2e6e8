// The Qt window, offscreen: its controls where the design puts them, the
// tab order and fonts, the dialogs' own texts, and one job from the clicks
// to the end through the real window, with message boxes, the save dialog
// and the opener answered through the dialog hooks. The window's logic has
// its own tests on a fake view (tests/app/FrmMainTest.cpp).

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/DesignedLayout.h"
#include "app/FrmMain.h"
#include "app/qt/QtDialogs.h"
#include "app/qt/QtFrontRequest.h"
#include "app/qt/QtMainWindow.h"
#include "common/AppDir.h"
#include "common/Version.h"
#include "tests/support/CenterPages.h"
#include "testsite/TestSite.h"

namespace {

namespace fs = std::filesystem;

// Takes the window's context menu events, so that no menu opens.
class TContextMenuCatcher : public QObject {
 public:
  std::vector<QContextMenuEvent::Reason> Reasons;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ContextMenu) return false;
    Reasons.push_back(static_cast<QContextMenuEvent*>(event)->reason());
    return true;
  }
};

// How wide button's caption may be: its style's contents rectangle.
int ContentsWidth(const QAbstractButton& button, QStyle::SubElement contents) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  return button.style()->subElementRect(contents, &option, &button).width();
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

class QtMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void windowLayout_data();
  void windowLayout();
  void tabOrderFollowsTheDesign();
  void longStatusElidedClearOfTheAreaList();
  void focusMarkShown();
  void typeExtensionSwapped_data();
  void typeExtensionSwapped();
  void saveDialogLeavesTheReplaceQuestionToTheWindow();
  void commandsOfTheWindowsMenu();
  void placeOnTheScreen_data();
  void placeOnTheScreen();
  void prefectureChosenOnceFromTheOpenList();
  void wholeJobThroughTheWindow();
  void aSecondCopyBringsTheWindowToTheFront();

 private:
  void NewWindow();
  template <typename T>
  T* Find(const char* name) const {
    return window_->findChild<T*>(name);
  }

  std::unique_ptr<TTestSite> site_;
  fs::path dir_;
  std::unique_ptr<TQtMainWindow> window_;
  std::vector<TMessage> shown_;
  QStringList opened_;
  QString nextFileName_;
};

void QtMainWindowTest::initTestCase() {
  site_ = std::make_unique<TTestSite>();
  site_->Start();
}

void QtMainWindowTest::cleanupTestCase() { site_.reset(); }

void QtMainWindowTest::init() {
  dir_ = fs::temp_directory_path() / ("minaseru-qt-" + std::to_string(QRandomGenerator::global()->generate()));
  fs::create_directories(dir_ / "db");
  fs::copy_file(fs::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db", dir_ / "db" / "msr_data.db");
  SetAppDir(dir_);
  const std::string host = site_->HostPort();
  std::ofstream(dir_ / "db" / "site.ini", std::ios::binary)
      << "[Site]\nYamatoSearchHost=" << host << "\nYamatoListHost=" << host << "\nPauseMs=0\n";
  site_->ClearPages();

  shown_.clear();
  opened_.clear();
  nextFileName_.clear();
  // Questions are answered Yes: the completion question opens the file.
  TQtDialogs::MessageHook = [this](const TMessage& message) {
    shown_.push_back(message);
    return message.YesNo ? TMessageAnswer::Yes : TMessageAnswer::Ok;
  };
  TQtDialogs::SaveFileNameHook = [this](QString& fileName, int&) {
    fileName = nextFileName_;
    return !fileName.isEmpty();
  };
  TQtDialogs::OpenFileHook = [this](const QString& file) {
    opened_ << file;
    return true;
  };
}

void QtMainWindowTest::cleanup() {
  if (window_) {
    // Let a job that is still running make its final call first.
    QTRY_VERIFY_WITH_TIMEOUT(window_->Form().LiveWorkers() == 0, 10000);
    window_.reset();
  }
  TQtDialogs::MessageHook = nullptr;
  TQtDialogs::SaveFileNameHook = nullptr;
  TQtDialogs::SaveDialogHook = nullptr;
  TQtDialogs::OpenFileHook = nullptr;
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

// A window shown offscreen, after its after-show step has run.
void QtMainWindowTest::NewWindow() {
  window_ = std::make_unique<TQtMainWindow>();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  QTRY_VERIFY(Find<QListWidget>("lstArea")->currentRow() >= 0);
}

void QtMainWindowTest::windowLayout_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("visible");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("chkArea") << "chkArea" << QRect(11, 12, 80, 14) << " 地域選択" << true << true;
  QTest::newRow("cmbArea") << "cmbArea" << QRect(98, 8, 110, 20) << "（全都道府県）" << true << true;
  QTest::newRow("lstArea") << "lstArea" << QRect(8, 32, 200, 260) << "" << true << true;
  QTest::newRow("grp01") << "grp01" << QRect(216, 26, 158, 94) << " 出力情報の選択 " << true << true;
  QTest::newRow("rdSel1") << "rdSel1" << QRect(11, 22, 130, 17) << "ヤマト 宅急便センター" << true << true;
  QTest::newRow("rdSel2") << "rdSel2" << QRect(11, 44, 130, 17) << "ヤマト エリア別直営店一覧" << true << true;
  QTest::newRow("rdSel3") << "rdSel3" << QRect(11, 66, 130, 17) << "佐川急便 営業所" << true << true;
  QTest::newRow("btnAction") << "btnAction" << QRect(216, 128, 158, 28) << "取得開始 (&R)" << true << true;
  QTest::newRow("btnClear") << "btnClear" << QRect(216, 156, 158, 28) << "クリア (&N)" << true << true;
  QTest::newRow("btnCancel") << "btnCancel" << QRect(216, 184, 158, 28) << "キャンセル (&C)" << true << false;
  QTest::newRow("prgBar") << "prgBar" << QRect(216, 280, 158, 12) << "" << false << true;
  QTest::newRow("btnUpdateArea") << "btnUpdateArea" << QRect(214, 3, 28, 17) << "AR1" << false << false;
  QTest::newRow("btnUpdateArea2") << "btnUpdateArea2" << QRect(243, 3, 28, 17) << "AR2" << false << false;
  QTest::newRow("btnUpdateArea3") << "btnUpdateArea3" << QRect(272, 3, 28, 17) << "AR3" << false << false;
}

// The designed rectangles in logical pixels at any scale. Where the face
// needs it, the radio buttons are wider and the right-hand column took that
// from the gap beside it and the area list's side, never more; every
// caption whole in the window's own font, never a narrowed one.
void QtMainWindowTest::windowLayout() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);
  QFETCH(bool, visible);
  QFETCH(bool, enabled);
  NewWindow();
  QCOMPARE(window_->windowTitle(), QString("ミナセル"));
  QCOMPARE(window_->size(), QSize(382, 301));
  QCOMPARE(window_->minimumSize(), window_->maximumSize());
  QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
  QCOMPARE(window_->font().pixelSize(), 12);
  QCOMPARE(window_->devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());

  auto* control = Find<QWidget>(qPrintable(name));
  QVERIFY(control != nullptr);
  int radioNeeds = 0;
  for (const char* radioName : {"rdSel1", "rdSel2", "rdSel3"}) {
    const auto* radio = Find<QRadioButton>(radioName);
    radioNeeds = std::max(radioNeeds, radio->fontMetrics().horizontalAdvance(radio->text()) + radio->width() -
                                          ContentsWidth(*radio, QStyle::SE_RadioButtonContents));
  }
  const int growth = 216 - Find<QGroupBox>("grp01")->geometry().left();
  if (radioNeeds <= kRadioMaxWidth) {
    QCOMPARE(growth, 0);
  } else {
    QVERIFY2(growth > 0 && growth <= radioNeeds - kRadioMaxWidth, qPrintable(QString::number(growth)));
  }
  QRect expected = geometry;
  if (QStringList{"grp01", "btnAction", "btnClear", "btnCancel", "prgBar"}.contains(name))
    expected.setLeft(216 - growth);
  // The 8 pixels between the columns narrow to 4 before the list gives way.
  if (QStringList{"lstArea", "cmbArea"}.contains(name)) expected.setRight(geometry.right() - std::max(0, growth - 4));
  if (qobject_cast<QRadioButton*>(control) != nullptr) {
    // As designed, or wider up to the group box's inner edge.
    QVERIFY(control->width() >= geometry.width() && control->width() <= kRadioMaxWidth + growth);
    expected.setWidth(control->width());
  }
  QCOMPARE(control->geometry(), expected);
  QCOMPARE(control->isVisibleTo(window_.get()), visible);
  QCOMPARE(control->isEnabled(), enabled);
  QString text;
  if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) text = group->title();
  if (auto* combo = qobject_cast<QComboBox*>(control)) text = combo->currentText();
  QCOMPARE(text, caption);
  // The window's font, never a narrowed one; a caption shows whole in it:
  // "一覧" of rdSel2 once fell off its right edge.
  if (control != Find<QWidget>("lstArea")) QCOMPARE(control->font(), window_->font());
  const QFontMetrics metrics = control->fontMetrics();
  QString shown = text;
  shown.remove('&');
  int room = control->width();
  if (auto* radio = qobject_cast<QRadioButton*>(control)) room = ContentsWidth(*radio, QStyle::SE_RadioButtonContents);
  if (auto* check = qobject_cast<QCheckBox*>(control)) room = ContentsWidth(*check, QStyle::SE_CheckBoxContents);
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // Its longest item too, in the field beside the arrow.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    QVERIFY2(metrics.horizontalAdvance("（全都道府県）") <= room,
             qPrintable(QString("%1 > %2").arg(metrics.horizontalAdvance("（全都道府県）")).arg(room)));
  }
  QVERIFY2(metrics.horizontalAdvance(shown) <= room,
           qPrintable(QString("%1 > %2").arg(metrics.horizontalAdvance(shown)).arg(room)));

  auto* cmbArea = Find<QComboBox>("cmbArea");
  auto* lstArea = Find<QListWidget>("lstArea");
  QCOMPARE(cmbArea->count(), 48);
  QCOMPARE(cmbArea->itemText(13), QString("東京都"));
  QCOMPARE(lstArea->count(), 47);
  QCOMPARE(lstArea->item(46)->text(), QString("沖縄県"));
  QCOMPARE(lstArea->font().pixelSize(), 13);
  QVERIFY(Find<QRadioButton>("rdSel1")->isChecked());
  auto* lblStatus = Find<QLabel>("lblStatus");
  QCOMPARE(lblStatus->text(), QString("　　"));
  QCOMPARE(lblStatus->geometry().right(), 373);  // right-aligned at 358 + 16
}

void QtMainWindowTest::tabOrderFollowsTheDesign() {
  NewWindow();
  const QStringList expected = {"chkArea", "cmbArea",   "lstArea",  "rdSel1",   "rdSel2",
                                "rdSel3",  "btnAction", "btnClear", "btnCancel"};
  QStringList chain;
  QWidget* widget = Find<QWidget>("chkArea");
  for (int i = 0; i < 40 && chain.size() < expected.size(); ++i, widget = widget->nextInFocusChain()) {
    if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName())) {
      chain << widget->objectName();
    }
  }
  QCOMPARE(chain, expected);
}

// A path of 200 characters, as the completed job shows it.
void QtMainWindowTest::longStatusElidedClearOfTheAreaList() {
  NewWindow();
  const QString path = "/home/minaseru/" + QString(165, QChar(u'長')) + "/ヤマト_宅急便センター_東京都.csv";
  QCOMPARE(path.size(), 200);
  window_->SetStatus(path.toStdString(), "7件を保存しました");
  auto* lblStatus = Find<QLabel>("lblStatus");
  auto* lblStatus2 = Find<QLabel>("lblStatus2");
  const int grp01Left = Find<QGroupBox>("grp01")->geometry().left();
  QVERIFY(window_->rect().contains(lblStatus->geometry()));
  QVERIFY2(lblStatus->geometry().left() >= grp01Left, qPrintable(QString::number(lblStatus->geometry().left())));
  QCOMPARE(lblStatus->geometry().right(), 373);
  QCOMPARE(lblStatus->toolTip(), path);
  QVERIFY(lblStatus->text().size() < path.size());
  QVERIFY2(lblStatus->text().startsWith("/home/") && lblStatus->text().endsWith("東京都.csv"),
           qPrintable(lblStatus->text()));
  QVERIFY(lblStatus->fontMetrics().horizontalAdvance(lblStatus->text()) <= lblStatus->width());
  // A short text shows whole, with no tooltip, at the designed right edge.
  QCOMPARE(lblStatus2->text(), QString("7件を保存しました"));
  QVERIFY(lblStatus2->toolTip().isEmpty());
  QCOMPARE(lblStatus2->geometry().right(), 373);
  QVERIFY(lblStatus2->geometry().left() > grp01Left);

  window_->SetStatus("", "");
  QVERIFY(lblStatus->toolTip().isEmpty());
  QVERIFY(lblStatus->geometry().left() > 300);
}

void QtMainWindowTest::focusMarkShown() {
  NewWindow();
  QVERIFY(window_->testAttribute(Qt::WA_KeyboardFocusChange));
  // As after the mouse moved the focus: the styles leave the mark out.
  window_->setAttribute(Qt::WA_KeyboardFocusChange, false);
  window_->FocusControl(TControl::btnAction);
  QCOMPARE(window_->focusWidget(), Find<QWidget>("btnAction"));
  QVERIFY(window_->testAttribute(Qt::WA_KeyboardFocusChange));
}

void QtMainWindowTest::typeExtensionSwapped_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("expected");
  QTest::newRow("a CSV name for GeoJSON") << "data.CSV" << 2 << "data.geojson";
  QTest::newRow("a GeoJSON name for CSV") << "data.GeoJSON" << 0 << "data.csv";
  QTest::newRow("CSV to CSV UTF-8 keeps the name") << "data.Csv" << 1 << "data.Csv";
  QTest::newRow("another extension stays") << "data.txt" << 2 << "data.txt";
  QTest::newRow("no extension stays") << "data" << 2 << "data";
  QTest::newRow("an extension inside the name stays") << "data.csv.bak" << 2 << "data.csv.bak";
  QTest::newRow("the letters without the dot stay") << "mycsv" << 2 << "mycsv";
}

void QtMainWindowTest::typeExtensionSwapped() {
  QFETCH(QString, name);
  QFETCH(int, type);
  QFETCH(QString, expected);
  QCOMPARE(TQtDialogs::WithTypeExtension(name, type), expected);
}

// The real dialog, set up as the window runs it: the user picks GeoJSON
// for a CSV name and saves over an existing file.
void QtMainWindowTest::saveDialogLeavesTheReplaceQuestionToTheWindow() {
  NewWindow();
  std::ofstream(dir_ / "data.geojson") << "{}";
  TQtDialogs::SaveFileNameHook = nullptr;
  QString filterShown;
  QString suffixShown;
  QString defaultSuffix;
  QString nameShown;
  bool confirmsOverwrite = true;
  TQtDialogs::SaveDialogHook = [&](QFileDialog& dialog) {
    confirmsOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    filterShown = dialog.selectedNameFilter();
    suffixShown = dialog.defaultSuffix();
    // The next type down, as the user picks it from the list of types.
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    if (types == nullptr) return int(QDialog::Rejected);
    QTest::keyClick(types, Qt::Key_Down);
    defaultSuffix = dialog.defaultSuffix();
    nameShown = QFileInfo(dialog.selectedFiles().value(0)).fileName();
    return int(QDialog::Accepted);
  };
  fs::path file = dir_ / "data.CSV";
  TOutputFormat format = TOutputFormat::CsvUtf8;
  const bool saved = window_->SaveFileName(file, format);
  TQtDialogs::SaveDialogHook = nullptr;
  QVERIFY(saved);
  QVERIFY(!confirmsOverwrite);
  QCOMPARE(filterShown, QString("CSVファイル UTF-8 (*.csv)"));
  QCOMPARE(suffixShown, QString("csv"));
  QCOMPARE(defaultSuffix, QString("geojson"));
  QCOMPARE(nameShown, QString("data.geojson"));
  QCOMPARE(file, dir_ / "data.geojson");
  QCOMPARE(format, TOutputFormat::GeoJson);

  // The window asks in the words of the dialog's own question.
  QVERIFY(window_->ConfirmReplace(dir_ / "data.csv"));
  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].Caption, std::string("取得情報の保存先を指定してください"));
  QVERIFY2(shown_[0].Text.find("data.csv") != std::string::npos, shown_[0].Text.c_str());
  QVERIFY(shown_[0].YesNo && shown_[0].DefaultNo);
}

void QtMainWindowTest::commandsOfTheWindowsMenu() {
  NewWindow();
  QCOMPARE(window_->contextMenuPolicy(), Qt::ActionsContextMenu);
  QStringList texts;
  for (const QAction* action : window_->actions()) texts << (action->isSeparator() ? "-" : action->text());
  QCOMPARE(texts, (QStringList{"保存先フォルダを開く", "ログを開く", "地図で見る", "-", "バージョン情報"}));
  auto* openFolder = window_->findChild<QAction*>("actOpenFolder");
  auto* openLog = window_->findChild<QAction*>("actOpenLog");
  auto* openMap = window_->findChild<QAction*>("actOpenMap");
  auto* version = window_->findChild<QAction*>("actVersion");
  QVERIFY(openFolder != nullptr && openLog != nullptr && openMap != nullptr && version != nullptr);

  // The last job's files and its map: none before a job; the map only
  // once the job has ended with a position.
  QVERIFY(!openFolder->isEnabled() && !openLog->isEnabled() && !openMap->isEnabled());
  window_->EnableJobFileCommands(true);
  QVERIFY(openFolder->isEnabled() && openLog->isEnabled() && !openMap->isEnabled());
  window_->EnableMapCommand(true);
  QVERIFY(openMap->isEnabled());
  openLog->trigger();
  openFolder->trigger();
  openMap->trigger();
  QCOMPARE(shown_.size(), std::size_t(0));
  QVERIFY(opened_.isEmpty());
  window_->EnableJobFileCommands(false);
  window_->EnableMapCommand(false);
  QVERIFY(!openFolder->isEnabled() && !openLog->isEnabled() && !openMap->isEnabled());

  QVERIFY(version->isEnabled());
  version->trigger();
  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].Caption, std::string("バージョン情報"));
  QCOMPARE(shown_[0].Text, std::string("ミナセル バージョン ") + kMinaseruVersion);

  // Shift+F10 opens it from the keyboard (the platform does the menu key).
  TContextMenuCatcher catcher;
  window_->installEventFilter(&catcher);
  QTest::keyClick(Find<QWidget>("lstArea"), Qt::Key_F10, Qt::ShiftModifier);
  window_->removeEventFilter(&catcher);
  QCOMPARE(catcher.Reasons, std::vector<QContextMenuEvent::Reason>{QContextMenuEvent::Keyboard});
}

// Places by the screen's free area (offscreen: one screen, 800 × 600) and
// the window's width.
void QtMainWindowTest::placeOnTheScreen_data() {
  QTest::addColumn<QPoint>("fromScreen");  // the place less the screen's top left
  QTest::addColumn<int>("widths");         // and less this many of the window's widths
  QTest::addColumn<bool>("moves");
  QTest::newRow("inside") << QPoint(40, 30) << 0 << true;
  QTest::newRow("off the left but for 60 pixels of the title bar") << QPoint(60, 30) << -1 << true;
  QTest::newRow("off the left but for 10 pixels") << QPoint(10, 30) << -1 << false;
  QTest::newRow("the title bar above the top, the rest on it") << QPoint(40, -30) << 0 << false;
  QTest::newRow("far away") << QPoint(100000, 100000) << 0 << false;
}

void QtMainWindowTest::placeOnTheScreen() {
  QFETCH(QPoint, fromScreen);
  QFETCH(int, widths);
  QFETCH(bool, moves);
  NewWindow();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint target = screen.topLeft() + fromScreen + QPoint(widths * window_->frameGeometry().width(), 0);
  const TWindowPlace before = window_->WindowPlace();
  QCOMPARE(window_->MoveWindowTo({target.x(), target.y()}), moves);
  const TWindowPlace after = window_->WindowPlace();
  QCOMPARE(QPoint(after.Left, after.Top), moves ? target : QPoint(before.Left, before.Top));
}

// Arrow keys in the open list only move in it; Enter chooses, once.
void QtMainWindowTest::prefectureChosenOnceFromTheOpenList() {
  NewWindow();
  auto* cmbArea = Find<QComboBox>("cmbArea");
  auto* lstArea = Find<QListWidget>("lstArea");
  QSignalSpy refills(lstArea->model(), &QAbstractItemModel::modelReset);
  const auto inOpenList = [&](std::initializer_list<Qt::Key> keys) {
    cmbArea->showPopup();
    QTRY_VERIFY(cmbArea->view()->isVisible());
    for (const Qt::Key key : keys) QTest::keyClick(cmbArea->view(), key);
    QTRY_VERIFY(!cmbArea->view()->isVisible());
  };

  inOpenList({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  QCOMPARE(refills.count(), 1);
  QCOMPARE(window_->PrefectureIndex(), 3);
  QVERIFY(lstArea->count() < 47);
  // Escape, or Enter on the item it opened with, chooses nothing.
  inOpenList({Qt::Key_Down, Qt::Key_Escape});
  inOpenList({Qt::Key_Return});
  QCOMPARE(refills.count(), 1);
  QCOMPARE(window_->PrefectureIndex(), 3);
  // In the closed box each arrow key chooses.
  QTest::keyClick(cmbArea, Qt::Key_Down);
  QCOMPARE(refills.count(), 2);
  QCOMPARE(window_->PrefectureIndex(), 4);
}

// The parcel centers of 千代田区 and 中央区, chosen and started with the
// window's own controls.
void QtMainWindowTest::wholeJobThroughTheWindow() {
  for (const auto& [target, bytes] : TwoCityCenterPages()) site_->SetPage(target, bytes);
  NewWindow();
  auto* cmbArea = Find<QComboBox>("cmbArea");
  auto* lstArea = Find<QListWidget>("lstArea");
  auto* chkArea = Find<QCheckBox>("chkArea");
  auto* btnAction = Find<QPushButton>("btnAction");
  auto* btnCancel = Find<QPushButton>("btnCancel");
  auto* prgBar = Find<QProgressBar>("prgBar");

  cmbArea->setCurrentIndex(13);
  emit cmbArea->activated(13);
  QCOMPARE(lstArea->item(0)->text(), QString("千代田区"));
  QCOMPARE(lstArea->currentRow(), 0);
  // The check box follows the list's marks; the marks follow the check box.
  chkArea->click();
  QCOMPARE(lstArea->item(5)->checkState(), Qt::Checked);
  lstArea->item(5)->setCheckState(Qt::Unchecked);
  QVERIFY(!chkArea->isChecked());
  chkArea->click();
  chkArea->click();
  QCOMPARE(lstArea->item(0)->checkState(), Qt::Unchecked);
  lstArea->item(0)->setCheckState(Qt::Checked);
  lstArea->item(1)->setCheckState(Qt::Checked);

  const fs::path file = dir_ / "centers.csv";
  nextFileName_ = QString::fromStdString(file.string());
  btnAction->click();
  QVERIFY(!btnAction->isEnabled());
  QVERIFY(btnCancel->isEnabled());
  QVERIFY(!lstArea->isEnabled());
  QVERIFY(prgBar->isVisible());
  QCOMPARE(Find<QLabel>("lblStatus2")->text(), QString("ページ情報を取得中です。"));
  QTRY_VERIFY_WITH_TIMEOUT(window_->Form().LiveWorkers() == 0 && btnAction->isEnabled(), 20000);

  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].Caption, std::string("処理確認"));
  QCOMPARE(opened_, QStringList{QString::fromStdString(file.string())});
  QVERIFY(ReadBytes(file).find("\r\n") != std::string::npos);
  QVERIFY(!prgBar->isVisible());
  QVERIFY(!btnCancel->isEnabled());
  QVERIFY(lstArea->isEnabled());

  // Closing the idle window saves the choice.
  Find<QRadioButton>("rdSel3")->click();
  QVERIFY(window_->close());
  QVERIFY(ReadBytes(dir_ / "db" / "msr.ini").find("SelOption=2\nArea=13\nSelArea=11") != std::string::npos);
}

void QtMainWindowTest::aSecondCopyBringsTheWindowToTheFront() {
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir_.string()));
  QVERIFY(!AskRunningCopyToFront());  // nobody listens yet
  NewWindow();
  const auto requests = ListenForFrontRequests(*window_);
  QVERIFY(requests != nullptr);
  window_->showMinimized();
  QVERIFY(window_->isMinimized());
  QVERIFY(AskRunningCopyToFront());
  QTRY_VERIFY(!window_->isMinimized());
  QVERIFY(window_->isVisible());
}

QTEST_MAIN(QtMainWindowTest)
#include "QtMainWindowTest.moc"
