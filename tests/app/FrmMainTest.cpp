// The main window, offscreen: its layout, settings, area controls and run
// control, with message boxes, the save dialog, the opener, the clock and
// the program's end answered through the dialog hooks.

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

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Dialogs.h"
#include "app/FrmMain.h"
#include "app/GuiJobHost.h"
#include "areadb/AreaDb.h"
#include "common/AppDir.h"
#include "testsite/TestSite.h"
#include "worker/RunRules.h"
#include "worker/FetchJob.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes file impossible to delete (on: true) or deletable again, as a file
// held open by another program is on Windows: for a user through its
// folder's permissions, for root (whom permissions do not stop) through the
// immutable flag. False when neither can be set here.
bool MakeUndeletable(const fs::path& file, bool on = true) {
  if (geteuid() != 0) {
    std::error_code ec;
    fs::permissions(file.parent_path(), fs::perms::owner_write, on ? fs::perm_options::remove : fs::perm_options::add,
                    ec);
    return !ec;
  }
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

}  // namespace

class FrmMainTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void windowLayout_data();
  void windowLayout();
  void tabOrderFollowsTheDesign();
  void loadSettings_data();
  void loadSettings();
  void saveSettingsKeepsOtherKeys();
  void missingDatabaseEndsTheProgram_data();
  void missingDatabaseEndsTheProgram();
  void areaControlsStayInStep();
  void clear_data();
  void clear();
  void startRefusals_data();
  void startRefusals();
  void fileNameRules_data();
  void fileNameRules();
  void outputThatCannotBeReplacedRefusesStart_data();
  void outputThatCannotBeReplacedRefusesStart();
  void wholeJobEndsWithTheCompletionQuestion_data();
  void wholeJobEndsWithTheCompletionQuestion();
  void nothingFound();
  void cancelAnswered_data();
  void cancelAnswered();
  void closeDuringAJob_data();
  void closeDuringAJob();
  void secondCancelLeavesNoSecondWorker();
  void jobFinishingWhileTheCancelQuestionIsOpen();
  void jobFinishingWhileTheCloseQuestionIsOpen();
  void cancelRightAfterStartAsksFirst();
  void anErrorInAHandlerIsShownAndTheWindowGoesOn();
  void maintenanceCommandsAndTheirLock();

 private:
  struct TShown {
    QString Caption;
    QString Text;
    bool Topmost;
    bool DefaultNo;
  };

  void WriteSettings(const QString& text);
  void WriteSiteIni(int pauseMs);
  void NewForm();
  void ServeCenters();
  void CheckRows(std::initializer_list<int> rows);
  void NewFormOverSlowSite(std::initializer_list<int> rows);
  bool WaitUntilRunning();
  void StartJob(const QString& fileName);
  void WaitForIdle();
  QStringList Captions() const;

  std::unique_ptr<TTestSite> site_;
  fs::path dir_;
  std::unique_ptr<TFrmMain> form_;
  std::vector<TShown> shown_;
  std::deque<TMessageAnswer> answers_;
  std::function<TMessageAnswer(const TMessage&)> onQuestion_;
  QStringList opened_;
  bool openerWorks_ = true;
  int terminated_ = 0;
  int hour_ = 12;
  QString nextFileName_;
  int saveDialogs_ = 0;
};

void FrmMainTest::initTestCase() {
  site_ = std::make_unique<TTestSite>();
  site_->Start();
}

void FrmMainTest::cleanupTestCase() { site_.reset(); }

void FrmMainTest::init() {
  dir_ = fs::temp_directory_path() / ("minaseru-app-" + std::to_string(QRandomGenerator::global()->generate()));
  fs::create_directories(dir_ / "db");
  fs::copy_file(fs::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db", dir_ / "db" / "msr_data.db");
  SetAppDir(dir_);
  WriteSiteIni(0);
  site_->ClearPages();
  site_->ClearRequests();

  shown_.clear();
  answers_.clear();
  onQuestion_ = nullptr;
  opened_.clear();
  openerWorks_ = true;
  terminated_ = 0;
  hour_ = 12;
  nextFileName_ = QString::fromStdString((dir_ / "out.csv").string());
  saveDialogs_ = 0;
  TDialogs::MessageHook = [this](const TMessage& message) {
    shown_.push_back({message.Caption, message.Text, message.Topmost, message.DefaultNo});
    if (message.YesNo && onQuestion_) return onQuestion_(message);
    if (!message.YesNo) return TMessageAnswer::Ok;
    if (answers_.empty()) return TMessageAnswer::No;
    const TMessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  };
  TDialogs::SaveFileNameHook = [this](QString& fileName) {
    ++saveDialogs_;
    if (nextFileName_.isEmpty()) return false;
    fileName = nextFileName_;
    return true;
  };
  TDialogs::OpenFileHook = [this](const QString& file) {
    opened_ << file;
    return openerWorks_;
  };
  TDialogs::CurrentHourHook = [this] { return hour_; };
  TDialogs::TerminateHook = [this] { ++terminated_; };
}

void FrmMainTest::cleanup() {
  if (form_) {
    // Let a job that is still stopping make its final call first.
    QTRY_VERIFY_WITH_TIMEOUT(form_->LiveWorkers() == 0, 10000);
    form_.reset();
  }
  TDialogs::MessageHook = nullptr;
  TDialogs::SaveFileNameHook = nullptr;
  TDialogs::OpenFileHook = nullptr;
  TDialogs::CurrentHourHook = nullptr;
  TDialogs::TerminateHook = nullptr;
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void FrmMainTest::WriteSettings(const QString& text) {
  std::ofstream(dir_ / "db" / "msr.ini", std::ios::binary) << text.toStdString();
}

void FrmMainTest::WriteSiteIni(int pauseMs) {
  const std::string host = site_->HostPort();
  std::ofstream(dir_ / "db" / "site.ini", std::ios::binary)
      << "[Site]\nYamatoSearchHost=" << host << "\nYamatoListHost=" << host << "\nYamatoAddressHost=" << host
      << "\nSagawaHost=" << host << "\nPauseMs=" << pauseMs << "\n";
}

// A window shown offscreen, after its after-show step has run.
void FrmMainTest::NewForm() {
  form_ = std::make_unique<TFrmMain>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  QTRY_VERIFY(form_->lstArea->currentRow() >= 0 || terminated_ > 0 || !shown_.empty());
}

// The parcel-center pages of 千代田区 and 中央区 (EUC-JP, as the carrier sends them).
void FrmMainTest::ServeCenters() {
  const fs::path data = fs::path(MINASERU_TEST_DATA_DIR) / "yamato-centers";
  const auto serve = [&](const std::string& target, const char* file) {
    site_->SetPage(target, Utf8ToCharset(ReadBytes(data / file), "EUC-JP-MS"));
  };
  serve("/p/yamato01/search.htm?&type=AddrL&adcd=13101", "search-13101.html");
  serve("/p/yamato01/search.htm?&type=AddrL&adcd=13102", "search-13102.html");
  serve("/p/yamato01/nlist.htm?radius=50000&lat=35.694003&lon=139.753595&adcd=13101&pos=1&jkn=COL_01%3A1",
        "list-13101.html");
  serve("/p/yamato01/nlist.htm?radius=50000&lat=35.670651&lon=139.771861&adcd=13102&pos=1&jkn=COL_01%3A1",
        "list-13102.html");
  serve("/p/yamato01/dtl/01A001/", "dtl-01A001.html");
  serve("/p/yamato01/dtl/01B002/", "dtl-01B002.html");
  serve("/p/yamato01/dtl/01C003/", "dtl-01C003.html");
}

// Chooses 東京都 and checks the given rows of its cities.
void FrmMainTest::CheckRows(std::initializer_list<int> rows) {
  form_->cmbArea->setCurrentIndex(13);
  form_->cmbAreaClick(13);
  for (int row : rows) form_->lstArea->item(row)->setCheckState(Qt::Checked);
}

// A window over 東京都's checked rows whose job takes long enough to be met
// while it runs (the parcel-center pages, 150 ms after each download).
void FrmMainTest::NewFormOverSlowSite(std::initializer_list<int> rows) {
  ServeCenters();
  WriteSiteIni(150);
  NewForm();
  CheckRows(rows);
}

bool FrmMainTest::WaitUntilRunning() {
  return QTest::qWaitFor([&] { return form_->CurrentJob() != nullptr && form_->CurrentJob()->Running(); });
}

void FrmMainTest::StartJob(const QString& fileName) {
  nextFileName_ = fileName;
  form_->btnAction->click();
}

void FrmMainTest::WaitForIdle() {
  QTRY_VERIFY_WITH_TIMEOUT(form_->LiveWorkers() == 0 && form_->btnAction->isEnabled(), 20000);
}

QStringList FrmMainTest::Captions() const {
  QStringList captions;
  for (const TShown& shown : shown_) captions << shown.Caption;
  return captions;
}

void FrmMainTest::windowLayout_data() {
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

void FrmMainTest::windowLayout() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);
  QFETCH(bool, visible);
  QFETCH(bool, enabled);
  NewForm();
  QCOMPARE(form_->windowTitle(), QString("ミナセル"));
  QCOMPARE(form_->size(), QSize(382, 301));
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
  QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);

  auto* control = form_->findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->geometry(), geometry);
  QCOMPARE(control->isVisibleTo(form_.get()), visible);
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

  QCOMPARE(form_->cmbArea->count(), 48);
  QCOMPARE(form_->cmbArea->itemText(13), QString("東京都"));
  QCOMPARE(form_->lstArea->count(), 47);
  QCOMPARE(form_->lstArea->item(46)->text(), QString("沖縄県"));
  QVERIFY(form_->rdSel1->isChecked());
  QCOMPARE(form_->lblStatus->geometry().right(), 373);  // right-aligned at 358 + 16
}

void FrmMainTest::tabOrderFollowsTheDesign() {
  NewForm();
  const QStringList expected = {"chkArea", "cmbArea", "lstArea", "rdSel1", "rdSel2", "rdSel3",
                                "btnAction", "btnClear", "btnCancel"};
  QStringList chain;
  QWidget* widget = form_->chkArea;
  for (int i = 0; i < 40 && chain.size() < expected.size(); ++i, widget = widget->nextInFocusChain()) {
    if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName())) {
      chain << widget->objectName();
    }
  }
  QCOMPARE(chain, expected);
}

void FrmMainTest::loadSettings_data() {
  QTest::addColumn<QString>("ini");
  QTest::addColumn<QString>("checkedKind");
  QTest::addColumn<int>("area");
  QTest::addColumn<QList<int>>("checked");
  QTest::addColumn<bool>("allBox");
  QTest::addColumn<int>("selected");
  const QList<int> all = [] {
    QList<int> rows;
    for (int i = 0; i < 47; ++i) rows << i;
    return rows;
  }();
  QTest::newRow("no settings file: the designed state") << QString() << "rdSel1" << 0 << QList<int>{} << false << 0;
  QTest::newRow("47 ones check everything") << "[Config]\nSelArea=" + QString(47, '1') + "\n"
                                            << "rdSel1" << 0 << all << true << 0;
  QTest::newRow("0101 checks 青森県 and 宮城県") << "[Config]\nArea=0\nSelArea=0101\n"
                                             << "rdSel1" << 0 << QList<int>{1, 3} << false << 1;
  QTest::newRow("a short SelArea leaves the rest unchecked") << "[Config]\nSelArea=11\n"
                                                             << "rdSel1" << 0 << QList<int>{0, 1} << false << 0;
  QTest::newRow("an empty SelArea checks everything") << "[Config]\nSelArea=\n" << "rdSel1" << 0 << all << true << 0;
  QTest::newRow("SelOption 7 keeps rdSel1") << "[Config]\nSelOption=7\nSelArea=0\n"
                                            << "rdSel1" << 0 << QList<int>{} << false << 0;
  QTest::newRow("SelOption 2 checks rdSel3") << "[Config]\nSelOption=2\nSelArea=001\n"
                                             << "rdSel3" << 0 << QList<int>{2} << false << 2;
  QTest::newRow("Area 13 lists the cities of 東京都") << "[Config]\nSelOption=1\nArea=13\nSelArea=101\n"
                                                  << "rdSel2" << 13 << QList<int>{0, 2} << false << 0;
  QTest::newRow("values in double quotes lose them") << "[Config]\nSelOption=\"2\"\nArea=\"0\"\nSelArea=\"0101\"\n"
                                                     << "rdSel3" << 0 << QList<int>{1, 3} << false << 1;
  QTest::newRow("values in single quotes lose them") << "[Config]\nSelArea='0101'\n"
                                                     << "rdSel1" << 0 << QList<int>{1, 3} << false << 1;
  QTest::newRow("of two equal keys the first counts")
      << "[Config]\nSelOption=2\nArea=0\nSelArea=0101\nSelOption=1\nselarea=11\nArea=13\n"
      << "rdSel3" << 0 << QList<int>{1, 3} << false << 1;
}

void FrmMainTest::loadSettings() {
  QFETCH(QString, ini);
  QFETCH(QString, checkedKind);
  QFETCH(int, area);
  QFETCH(QList<int>, checked);
  QFETCH(bool, allBox);
  QFETCH(int, selected);
  if (!ini.isNull()) WriteSettings(ini);
  NewForm();
  QVERIFY(form_->findChild<QRadioButton*>(checkedKind)->isChecked());
  QCOMPARE(form_->cmbArea->currentIndex(), area);
  if (area == 13) QCOMPARE(form_->lstArea->item(0)->text(), QString("千代田区"));
  QList<int> actual;
  for (int row = 0; row < form_->lstArea->count(); ++row) {
    if (form_->lstArea->item(row)->checkState() == Qt::Checked) actual << row;
  }
  QCOMPARE(actual, checked);
  QCOMPARE(form_->chkArea->isChecked(), allBox);
  QCOMPARE(form_->lstArea->currentRow(), selected);
}

void FrmMainTest::saveSettingsKeepsOtherKeys() {
  // Another program's keys, a comment, a backslash and Shift_JIS bytes.
  const std::string other = "[Other]\nPath=C:\\data\\new\nName=\x93\x8C\x8B\x9E\nList=a,b\n";
  std::ofstream(dir_ / "db" / "msr.ini", std::ios::binary)
      << "; written by hand\n" << other << "[Config]\nSelOption=0\nExtra=1\nSelOption=1\n";
  NewForm();
  form_->rdSel3->setChecked(true);
  CheckRows({0, 2});
  form_->close();
  const std::string written = ReadBytes(dir_ / "db" / "msr.ini");
  QVERIFY2(written.find("; written by hand\n") != std::string::npos, written.c_str());
  QVERIFY2(written.find(other) != std::string::npos, written.c_str());
  // The keys of Config stay in their places (a repeated one once, where it
  // first stood, so that it reads back); new ones follow in the order written.
  const std::string selArea = "101" + std::string(static_cast<std::size_t>(form_->lstArea->count()) - 3, '0');
  const std::string config = "[Config]\nSelOption=2\nExtra=1\nArea=13\nSelArea=" + selArea + "\n";
  QVERIFY2(written.size() >= config.size() && written.compare(written.size() - config.size(), config.size(), config) == 0,
           written.c_str());
}

void FrmMainTest::missingDatabaseEndsTheProgram_data() {
  QTest::addColumn<bool>("linkLoop");
  QTest::newRow("no database file") << false;
  // The check fails as it would in a folder without permission.
  QTest::newRow("a database file that cannot be looked at") << true;
}

void FrmMainTest::missingDatabaseEndsTheProgram() {
  QFETCH(bool, linkLoop);
  fs::remove(dir_ / "db" / "msr_data.db");
  if (linkLoop) fs::create_symlink("msr_data.db", dir_ / "db" / "msr_data.db");
  // The real end of the program: no close handler may write the settings.
  TDialogs::TerminateHook = nullptr;
  NewForm();
  QTRY_COMPARE(shown_.size(), std::size_t(1));
  QTest::qWait(100);
  QCOMPARE(shown_[0].Caption, QString("設定エラー"));
  QCOMPARE(shown_[0].Text, QString("DBファイルの設定が正しくありません。\n管理者に確認してください。"));
  QVERIFY(!fs::exists(dir_ / "db" / "msr.ini"));
}

void FrmMainTest::areaControlsStayInStep() {
  NewForm();
  QListWidget* list = form_->lstArea;
  for (int row = 0; row < 46; ++row) list->item(row)->setCheckState(Qt::Checked);
  QVERIFY(!form_->chkArea->isChecked());
  list->item(46)->setCheckState(Qt::Checked);  // the last unchecked item
  QVERIFY(form_->chkArea->isChecked());
  list->item(5)->setCheckState(Qt::Unchecked);
  QVERIFY(!form_->chkArea->isChecked());
  QCOMPARE(list->item(6)->checkState(), Qt::Checked);  // the others keep their marks

  form_->chkArea->click();
  for (int row = 0; row < 47; ++row) QCOMPARE(list->item(row)->checkState(), Qt::Checked);

  form_->cmbArea->setCurrentIndex(13);
  form_->cmbAreaClick(13);
  QCOMPARE(list->item(0)->text(), QString("千代田区"));
  QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
  QCOMPARE(list->currentRow(), 0);
  QVERIFY(form_->chkArea->isChecked());  // left as it was until an item is toggled
}

void FrmMainTest::clear_data() {
  QTest::addColumn<bool>("yes");
  QTest::newRow("answered No changes nothing") << false;
  QTest::newRow("answered Yes resets the choice") << true;
}

void FrmMainTest::clear() {
  QFETCH(bool, yes);
  NewForm();
  form_->rdSel3->setChecked(true);
  CheckRows({1});
  answers_ = {yes ? TMessageAnswer::Yes : TMessageAnswer::No};
  form_->btnClear->click();
  QCOMPARE(shown_.back().Caption, QString("変更確認"));
  QCOMPARE(shown_.back().Text, QString("設定した条件を初期化します。\nよろしいですか？"));
  if (!yes) {
    QVERIFY(form_->rdSel3->isChecked());
    QCOMPARE(form_->cmbArea->currentIndex(), 13);
    QCOMPARE(form_->lstArea->item(1)->checkState(), Qt::Checked);
    return;
  }
  QVERIFY(form_->rdSel1->isChecked());
  QCOMPARE(form_->cmbArea->currentIndex(), 0);
  QCOMPARE(form_->lstArea->count(), 47);
  for (int row = 0; row < 47; ++row) QCOMPARE(form_->lstArea->item(row)->checkState(), Qt::Unchecked);
  QCOMPARE(form_->lstArea->currentRow(), 0);
  QVERIFY(!form_->chkArea->isChecked());
}

void FrmMainTest::startRefusals_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("tokyo");
  QTest::addColumn<bool>("checkOne");
  QTest::addColumn<int>("hour");
  QTest::addColumn<QString>("message");  // empty: the save dialog is reached
  QTest::newRow("area stores over all prefectures, before the hour") << "rdSel2" << false << true << 2
                                                                     << kMsgAreaStoresNeedPrefecture;
  QTest::newRow("no area checked") << "rdSel1" << true << false << 12 << kMsgNoAreaChecked;
  QTest::newRow("area stores at 2:30") << "rdSel2" << true << true << 2 << kMsgMaintenanceHours;
  QTest::newRow("area stores at 4:00") << "rdSel2" << true << true << 4 << QString();
  QTest::newRow("branches are never refused by the hour") << "rdSel3" << true << true << 2 << QString();
}

void FrmMainTest::startRefusals() {
  QFETCH(QString, kind);
  QFETCH(bool, tokyo);
  QFETCH(bool, checkOne);
  QFETCH(int, hour);
  QFETCH(QString, message);
  NewForm();
  form_->findChild<QRadioButton*>(kind)->setChecked(true);
  if (tokyo) {
    CheckRows(checkOne ? std::initializer_list<int>{2} : std::initializer_list<int>{});
  } else if (checkOne) {
    form_->lstArea->item(12)->setCheckState(Qt::Checked);
  }
  hour_ = hour;
  nextFileName_.clear();  // the dialog, if reached, is cancelled
  form_->btnAction->click();
  if (message.isEmpty()) {
    QCOMPARE(saveDialogs_, 1);
    QVERIFY(shown_.empty());
  } else {
    QCOMPARE(saveDialogs_, 0);
    QCOMPARE(shown_.size(), std::size_t(1));
    QCOMPARE(shown_[0].Caption, QString("Error"));
    QCOMPARE(shown_[0].Text, message);
  }
  QVERIFY(form_->btnAction->isEnabled());
  QVERIFY(!form_->btnCancel->isEnabled());
}

void FrmMainTest::fileNameRules_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("replaceAnswer");  // empty: no question is asked
  // data.csv exists in every row.
  QTest::newRow("data gets .csv; replacing data.csv is asked, Yes") << "data" << "data.csv" << "Yes";
  QTest::newRow("data gets .csv; replacing data.csv is asked, No cancels") << "data" << "" << "No";
  QTest::newRow("data.csv itself: the dialog has asked") << "data.csv" << "data.csv" << "";
  QTest::newRow("data.CSV is kept") << "data.CSV" << "data.CSV" << "";
  QTest::newRow("data.txt gets .csv") << "data.txt" << "data.txt.csv" << "";
}

void FrmMainTest::fileNameRules() {
  QFETCH(QString, typed);
  QFETCH(QString, written);
  QFETCH(QString, replaceAnswer);
  NewForm();
  CheckRows({2});  // 港区: the site has no pages for it
  std::ofstream(dir_ / "data.csv") << "old";
  answers_ = {replaceAnswer == "Yes" ? TMessageAnswer::Yes : TMessageAnswer::No};
  StartJob(QString::fromStdString((dir_ / typed.toStdString()).string()));
  QStringList captions;
  if (!replaceAnswer.isEmpty()) {
    captions << "取得情報の保存先を指定してください";
    QVERIFY(shown_[0].Text.contains("data.csv"));
    QVERIFY(shown_[0].DefaultNo);
  }
  if (written.isEmpty()) {  // as a cancelled dialog: nothing replaced, nothing started
    QCOMPARE(Captions(), captions);
    QCOMPARE(ReadBytes(dir_ / "data.csv"), std::string("old"));
    QCOMPARE(form_->OutputPath, QString("ヤマト_宅急便センター_東京都.csv"));
    QCOMPARE(form_->LiveWorkers(), 0);
    QVERIFY(form_->btnAction->isEnabled());
    return;
  }
  WaitForIdle();
  QCOMPARE(form_->OutputPath, QString::fromStdString((dir_ / written.toStdString()).string()));
  QVERIFY(fs::exists(dir_ / written.toStdString()));
  QVERIFY(ReadBytes(dir_ / written.toStdString()) != "old");
  QCOMPARE(Captions(), captions << "検索終了");
}

void FrmMainTest::outputThatCannotBeReplacedRefusesStart_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<bool>("folderMessage");
  QTest::newRow("an empty folder is never removed") << "out.csv" << "empty folder" << true;
  QTest::newRow("a folder with files") << "out.csv" << "full folder" << true;
  QTest::newRow("a folder named as completed with .csv") << "out" << "empty folder" << true;
  QTest::newRow("a file that cannot be deleted") << "out.csv" << "locked file" << false;
}

void FrmMainTest::outputThatCannotBeReplacedRefusesStart() {
  QFETCH(QString, typed);
  QFETCH(QString, fixture);
  QFETCH(bool, folderMessage);
  NewForm();
  CheckRows({2});
  const fs::path target = dir_ / "out.csv";
  if (fixture == "locked file") {
    std::ofstream(target) << "old";
    if (!MakeUndeletable(target)) QSKIP("this system lets every file here be deleted");
  } else {
    fs::create_directories(fixture == "full folder" ? target / "inside" : target);
  }
  StartJob(QString::fromStdString((dir_ / typed.toStdString()).string()));
  const bool undeleted = fs::exists(target);
  if (fixture == "locked file") MakeUndeletable(target, false);
  QCOMPARE(Captions(), QStringList{"Error"});  // no question about replacing a folder
  if (folderMessage) {
    QCOMPARE(shown_[0].Text, QString::fromStdString(OutputIsFolderMessage(target)));
    QVERIFY(fs::is_directory(target));
  } else {
    QCOMPARE(shown_[0].Text, QString(kMsgFileInUse));
  }
  QVERIFY(undeleted);
  QVERIFY(form_->btnAction->isEnabled());
  QCOMPARE(form_->LiveWorkers(), 0);
}

void FrmMainTest::wholeJobEndsWithTheCompletionQuestion_data() {
  QTest::addColumn<bool>("fileGone");
  QTest::addColumn<bool>("openerWorks");
  QTest::newRow("Yes opens the file") << false << true;
  QTest::newRow("the file was removed before Yes") << true << true;
  QTest::newRow("no program opens the file") << false << false;
}

void FrmMainTest::wholeJobEndsWithTheCompletionQuestion() {
  QFETCH(bool, fileGone);
  QFETCH(bool, openerWorks);
  openerWorks_ = openerWorks;
  ServeCenters();
  NewForm();
  CheckRows({0, 1});
  onQuestion_ = [&](const TMessage& message) {
    if (fileGone) fs::remove(form_->OutputPath.toStdString());
    return message.Caption == "処理確認" ? TMessageAnswer::Yes : TMessageAnswer::No;
  };
  StartJob(QString::fromStdString((dir_ / "centers.csv").string()));
  QVERIFY(!form_->btnAction->isEnabled());
  QVERIFY(form_->btnCancel->isEnabled());
  QVERIFY(!form_->lstArea->isEnabled());
  QVERIFY(form_->rdSel2->isEnabled());  // the kind stays changeable
  QVERIFY(form_->prgBar->isVisible());
  WaitForIdle();

  QCOMPARE(shown_.front().Caption, QString("処理確認"));
  QCOMPARE(shown_.front().Text, QString("情報の取得が完了しました。\n保存したファイルを開きますか？"));
  QVERIFY(shown_.front().DefaultNo);
  if (fileGone) {
    QVERIFY(opened_.isEmpty());
    QCOMPARE(shown_.back().Text, QString("該当するファイルが見つかりませんでした。"));
    QVERIFY(!shown_.back().Topmost);
  } else {
    const QString file = QString::fromStdString((dir_ / "centers.csv").string());
    QCOMPARE(opened_, QStringList{file});
    if (openerWorks) {
      QCOMPARE(shown_.size(), std::size_t(1));
    } else {
      QCOMPARE(Captions(), (QStringList{"処理確認", "Error"}));
      QVERIFY2(shown_.back().Text.contains(file), qPrintable(shown_.back().Text));
    }
  }
  QVERIFY(!form_->prgBar->isVisible());
  QCOMPARE(form_->lblStatus2->text(), QString());
  QVERIFY(form_->lstArea->isEnabled());
}

void FrmMainTest::nothingFound() {
  NewForm();
  CheckRows({2});
  StartJob(QString::fromStdString((dir_ / "none.csv").string()));
  WaitForIdle();
  QCOMPARE(shown_.size(), std::size_t(1));
  QCOMPARE(shown_[0].Caption, QString("検索終了"));
  QCOMPARE(shown_[0].Text, QString(kMsgNothingFound));
  QCOMPARE(form_->JobStatus, 1);
}

void FrmMainTest::cancelAnswered_data() {
  QTest::addColumn<bool>("yes");
  QTest::newRow("No lets the job go on") << false;
  QTest::newRow("Yes stops it without a message") << true;
}

void FrmMainTest::cancelAnswered() {
  QFETCH(bool, yes);
  NewFormOverSlowSite({0, 1});
  onQuestion_ = [&](const TMessage& message) {
    if (message.Caption == "中断確認") return yes ? TMessageAnswer::Yes : TMessageAnswer::No;
    return TMessageAnswer::No;
  };
  StartJob(QString::fromStdString((dir_ / "cancel.csv").string()));
  QVERIFY(WaitUntilRunning());
  form_->btnCancel->click();
  WaitForIdle();
  QCOMPARE(shown_.front().Caption, QString("中断確認"));
  QCOMPARE(shown_.front().Text, QString("取得処理を中断します。\nよろしいですか？"));
  if (yes) {
    QCOMPARE(Captions(), QStringList{"中断確認"});
    QCOMPARE(form_->JobStatus, 2);
  } else {
    QCOMPARE(Captions(), (QStringList{"中断確認", "処理確認"}));
  }
}

void FrmMainTest::closeDuringAJob_data() {
  QTest::addColumn<bool>("yes");
  QTest::newRow("No lets the job go on") << false;
  QTest::newRow("Yes stops it, saves and ends") << true;
}

void FrmMainTest::closeDuringAJob() {
  QFETCH(bool, yes);
  NewFormOverSlowSite({0, 1});
  onQuestion_ = [&](const TMessage& message) {
    if (message.Caption == "終了確認") return yes ? TMessageAnswer::Yes : TMessageAnswer::No;
    return TMessageAnswer::No;
  };
  StartJob(QString::fromStdString((dir_ / "close.csv").string()));
  QVERIFY(WaitUntilRunning());
  QVERIFY(!form_->close());  // the close is refused either way
  QCOMPARE(shown_.front().Text, QString("取得処理の実行中ですが終了しますか？"));
  if (!yes) {
    WaitForIdle();
    QCOMPARE(Captions(), (QStringList{"終了確認", "処理確認"}));
    QCOMPARE(terminated_, 0);
    return;
  }
  QTRY_COMPARE_WITH_TIMEOUT(terminated_, 1, 10000);
  QCOMPARE(Captions(), QStringList{"終了確認"});
  QCOMPARE(form_->JobStatus, 6);
  QVERIFY(fs::exists(dir_ / "db" / "msr.ini"));
}

void FrmMainTest::secondCancelLeavesNoSecondWorker() {
  NewFormOverSlowSite({0, 1});
  answers_ = {TMessageAnswer::Yes};
  StartJob(QString::fromStdString((dir_ / "twice.csv").string()));
  QVERIFY(WaitUntilRunning());
  // Both presses and the new Start come before the worker's final call can run.
  form_->btnCancel->click();
  form_->btnCancel->click();
  QVERIFY(form_->btnAction->isEnabled());
  QVERIFY(form_->Worker == nullptr);
  QCOMPARE(form_->LiveWorkers(), 1);
  form_->btnAction->click();
  QCOMPARE(shown_.back().Text, QString("前回の取得処理を終了しています。\nしばらくしてから再度実行してください。"));
  QCOMPARE(form_->LiveWorkers(), 1);

  QTRY_COMPARE_WITH_TIMEOUT(form_->LiveWorkers(), 0, 10000);  // its final call is ignored
  QCOMPARE(Captions(), (QStringList{"中断確認", "Error"}));
  StartJob(QString::fromStdString((dir_ / "again.csv").string()));
  QVERIFY(form_->btnCancel->isEnabled());
  QCOMPARE(form_->JobStatus, 0);
  WaitForIdle();
}

void FrmMainTest::jobFinishingWhileTheCancelQuestionIsOpen() {
  NewFormOverSlowSite({0});
  bool finishedDuringQuestion = false;
  onQuestion_ = [&](const TMessage& message) {
    if (message.Caption != "中断確認") return TMessageAnswer::No;
    // The question is open: the job ends meanwhile and shows its own question.
    finishedDuringQuestion = QTest::qWaitFor([&] { return form_->LiveWorkers() == 0; }, 20000) &&
                             form_->Worker == nullptr;
    return TMessageAnswer::Yes;
  };
  StartJob(QString::fromStdString((dir_ / "race.csv").string()));
  QVERIFY(WaitUntilRunning());
  form_->btnCancel->click();
  QVERIFY(finishedDuringQuestion);
  QCOMPARE(Captions(), (QStringList{"中断確認", "処理確認"}));
  QCOMPARE(form_->JobStatus, 2);  // with no worker left to stop
  QVERIFY(form_->btnAction->isEnabled());
  StartJob(QString::fromStdString((dir_ / "race2.csv").string()));
  QCOMPARE(form_->JobStatus, 0);
  WaitForIdle();
}

void FrmMainTest::jobFinishingWhileTheCloseQuestionIsOpen() {
  NewFormOverSlowSite({0});
  onQuestion_ = [&](const TMessage& message) {
    if (message.Caption != "終了確認") return TMessageAnswer::No;
    const bool ended = QTest::qWaitFor([&] { return form_->LiveWorkers() == 0; }, 20000);
    return ended ? TMessageAnswer::Yes : TMessageAnswer::No;
  };
  StartJob(QString::fromStdString((dir_ / "closing.csv").string()));
  QVERIFY(WaitUntilRunning());
  QVERIFY(!form_->close());
  // The job ended meanwhile; Yes still ends the program, through FinishJob(5).
  QCOMPARE(Captions(), (QStringList{"終了確認", "処理確認"}));
  QCOMPARE(terminated_, 1);
  QCOMPARE(form_->JobStatus, 5);
}

void FrmMainTest::cancelRightAfterStartAsksFirst() {
  NewFormOverSlowSite({0});
  StartJob(QString::fromStdString((dir_ / "early.csv").string()));
  form_->btnCancel->click();  // before the worker has run at all; answered No
  QCOMPARE(Captions(), QStringList{"中断確認"});
  WaitForIdle();
  QCOMPARE(Captions(), (QStringList{"中断確認", "処理確認"}));
  QCOMPARE(form_->JobStatus, 0);
}

void FrmMainTest::anErrorInAHandlerIsShownAndTheWindowGoesOn() {
  NewForm();
  form_->rdSel2->setChecked(true);
  CheckRows({0});
  TDialogs::CurrentHourHook = []() -> int { throw std::runtime_error("時計を読めません"); };
  form_->btnAction->click();
  QCOMPARE(Captions(), QStringList{"ミナセル"});
  QCOMPARE(shown_[0].Text, QString("時計を読めません"));
  QCOMPARE(terminated_, 0);
  QVERIFY(form_->isVisible());
  QVERIFY(form_->btnAction->isEnabled());

  // The window goes on, and closing it saves the choice.
  TDialogs::CurrentHourHook = [this] { return hour_; };
  form_->rdSel3->setChecked(true);
  QVERIFY(form_->close());
  QVERIFY(ReadBytes(dir_ / "db" / "msr.ini").find("SelOption=2") != std::string::npos);
}

void FrmMainTest::maintenanceCommandsAndTheirLock() {
  std::ofstream(dir_ / "db" / "siku.txt", std::ios::binary) << Utf8ToCharset("13,千代田区,99101\r\n", "CP932");
  NewForm();
  form_->btnUpdateArea3Click();  // AR3: no "終了" message, the bar left full
  QVERIFY(shown_.empty());
  QCOMPARE(form_->prgBar->value(), form_->prgBar->maximum());
  QCOMPARE(form_->lblStatus->text(), QString("取得情報 1件/1件 処理中..."));
  {
    TAreaDb db(dir_ / "db" / "msr_data.db");
    TSqlStatement code(db, "SELECT CityCode FROM T02_CITY WHERE AreaID = 13 AND CityID = 1");
    QVERIFY(code.Step());
    QCOMPARE(code.ColumnUtf8(0), std::string("99101"));
  }

  // AR1 and AR2 read the carrier's site: refused in its maintenance hours.
  hour_ = 2;
  form_->btnUpdateAreaClick();
  form_->btnUpdateArea2Click();
  QCOMPARE(Captions(), (QStringList{"Error", "Error"}));
  QCOMPARE(shown_[1].Text, QString(kMsgMaintenanceHours));
  QVERIFY(site_->Requests().empty());
  hour_ = 12;

  // Another process rewriting the areas holds the database: Start is refused.
  TAreaDb other(dir_ / "db" / "msr_data.db");
  QVERIFY(other.TryBeginWrite());
  CheckRows({2});
  StartJob(QString::fromStdString((dir_ / "locked.csv").string()));
  QCOMPARE(saveDialogs_, 0);
  QVERIFY(shown_.back().Text.contains("更新中"));
  QVERIFY(form_->btnAction->isEnabled());
  other.Execute("ROLLBACK");
}

QTEST_MAIN(FrmMainTest)
#include "FrmMainTest.moc"
