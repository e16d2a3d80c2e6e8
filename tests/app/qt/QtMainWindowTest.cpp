// The Qt window, offscreen: its controls where the design puts them, the
// tab order and fonts, the dialogs' own texts, and one job from the clicks
// to the end through the real window, with message boxes, the save dialog
// and the opener answered through the dialog hooks. The window's logic has
// its own tests on a fake view (tests/app/FrmMainTest.cpp).

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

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
  void replaceQuestionIsTheSaveDialogs();
  void versionFromTheWindowsMenu();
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
  QTest::newRow("rdSel1") << "rdSel1" << QRect(11, 22, 143, 17) << "ヤマト 宅急便センター" << true << true;
  QTest::newRow("rdSel2") << "rdSel2" << QRect(11, 44, 143, 17) << "ヤマト エリア別直営店一覧" << true << true;
  QTest::newRow("rdSel3") << "rdSel3" << QRect(11, 66, 143, 17) << "佐川急便 営業所" << true << true;
  QTest::newRow("btnAction") << "btnAction" << QRect(216, 128, 158, 28) << "取得開始 (&R)" << true << true;
  QTest::newRow("btnClear") << "btnClear" << QRect(216, 156, 158, 28) << "クリア (&N)" << true << true;
  QTest::newRow("btnCancel") << "btnCancel" << QRect(216, 184, 158, 28) << "キャンセル (&C)" << true << false;
  QTest::newRow("prgBar") << "prgBar" << QRect(216, 280, 158, 12) << "" << false << true;
  QTest::newRow("btnUpdateArea") << "btnUpdateArea" << QRect(214, 3, 28, 17) << "AR1" << false << false;
  QTest::newRow("btnUpdateArea2") << "btnUpdateArea2" << QRect(243, 3, 28, 17) << "AR2" << false << false;
  QTest::newRow("btnUpdateArea3") << "btnUpdateArea3" << QRect(272, 3, 28, 17) << "AR3" << false << false;
}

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

  auto* control = Find<QWidget>(qPrintable(name));
  QVERIFY(control != nullptr);
  QCOMPARE(control->geometry(), geometry);
  QCOMPARE(control->isVisibleTo(window_.get()), visible);
  QCOMPARE(control->isEnabled(), enabled);
  QString text;
  if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) text = group->title();
  if (auto* combo = qobject_cast<QComboBox*>(control)) text = combo->currentText();
  QCOMPARE(text, caption);
  // A caption shows whole: "一覧" of rdSel2 once fell off its right edge.
  if (auto* radio = qobject_cast<QRadioButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    const int room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    const int needed = radio->fontMetrics().horizontalAdvance(radio->text());
    QVERIFY2(needed <= room, qPrintable(QString("%1 > %2").arg(needed).arg(room)));
  }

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

void QtMainWindowTest::replaceQuestionIsTheSaveDialogs() {
  NewWindow();
  QVERIFY(window_->ConfirmReplace(dir_ / "data.csv"));
  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].Caption, std::string("取得情報の保存先を指定してください"));
  QVERIFY2(shown_[0].Text.find("data.csv") != std::string::npos, shown_[0].Text.c_str());
  QVERIFY(shown_[0].YesNo && shown_[0].DefaultNo);
}

void QtMainWindowTest::versionFromTheWindowsMenu() {
  NewWindow();
  QAction* version = window_->findChild<QAction*>("actVersion");
  QVERIFY(version != nullptr);
  QCOMPARE(version->text(), QString("バージョン情報"));
  QVERIFY(window_->actions().contains(version));
  version->trigger();
  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].Caption, std::string("バージョン情報"));
  QCOMPARE(shown_[0].Text, std::string("ミナセル バージョン ") + kMinaseruVersion);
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
