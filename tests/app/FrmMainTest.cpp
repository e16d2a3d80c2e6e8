// The window's logic on a fake view: settings, area controls, the refusals
// of Start in their order, the output file's rules, whole jobs and how they
// end, the window's state table (suite WindowStateTable: Start, Cancel,
// closing during a job, a job ending while a question is open, a second
// Cancel) and the maintenance buttons. Jobs run on real threads, against
// the loopback test site or against pages in memory that the test lets go.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/FrmMain.h"
#include "app/WindowJob.h"
#include "areadb/AreaDb.h"
#include "areadb/Maintenance.h"
#include "common/AppDir.h"
#include "common/CodePage.h"
#include "common/MaintenanceHours.h"
#include "common/PathText.h"
#include "common/SiteSettings.h"
#include "tests/app/FakeMainView.h"
#include "tests/support/CenterPages.h"
#include "tests/support/MemoryPages.h"
#include "tests/support/Pages.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJob.h"
#include "tests/support/TestSites.h"
#include "tests/support/Undeletable.h"
#include "testsite/DemoSite.h"
#include "worker/job/JobStart.h"

namespace {

namespace fs = std::filesystem;

// Pages in memory that a job reads only once the test lets them go: until
// then the job waits at its first download (or at the first whose URL
// holdFrom accepts), so that the test meets it running, at a point it knows.
class THeldPages {
 public:
  explicit THeldPages(std::function<bool(const std::string& url)> holdFrom = {}) : holdFrom_(std::move(holdFrom)) {
    for (const auto& [target, bytes] : TwoCityCenterPages())
      pages_.SetPage("http://" + HttpSite().HostPort() + target, bytes);
  }

  // Lets the job go on, now and for every later page.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // The pages the jobs have read so far.
  std::size_t PagesRead() const { return pages_.Requests().size(); }
  // The URLs of the pages asked for so far.
  std::vector<std::string> Requests() const { return pages_.Requests(); }
  // A job waits for the test.
  bool Holding() {
    std::lock_guard lock(mutex_);
    return holding_ && !released_;
  }
  // A page source for one job.
  std::unique_ptr<TPageSource> Source() { return std::make_unique<TSource>(*this); }

 private:
  class TSource : public TPageSource {
   public:
    explicit TSource(THeldPages& held) : held_(held) {}
    TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
      held_.WaitForRelease(url);
      return held_.pages_.GetPage(url, lines);
    }
    TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override {
      held_.WaitForRelease(post.Url);
      return held_.pages_.PostPage(post, lines);
    }

   private:
    THeldPages& held_;
  };

  void WaitForRelease(const std::string& url) {
    std::unique_lock lock(mutex_);
    if (!holding_) holding_ = !holdFrom_ || holdFrom_(url);
    if (holding_) changed_.wait(lock, [this] { return released_; });
  }

  std::function<bool(const std::string& url)> holdFrom_;
  TMemoryPages pages_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
};

using TCaptions = std::vector<std::string>;

class FrmMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(MINASERU_INSTALL_DIR) / "db" / "msr_data.db", dir_.Path() / "db" / "msr_data.db");
    SetAppDir(dir_.Path());
    WriteSiteIni(HttpSite().HostPort());
    HttpSite().ClearPages();
    HttpSite().ClearRequests();
    // 港区's search page is empty: a job over it finds nothing.
    HttpSite().SetPage("/p/yamato01/search.htm?&type=AddrL&adcd=13103", "");
  }

  void TearDown() override { EndForm(); }

  // Lets every job end and the window go.
  void EndForm() {
    if (!form_) return;
    held_->Release();
    // A job still stopping makes its final call first.
    EXPECT_TRUE(view_->PumpUntil([&] { return form_->LiveWorkers() == 0; }));
    form_.reset();
  }

  void WriteSiteIni(const std::string& host, bool withSagawa = true) {
    std::ofstream(dir_.Path() / "db" / "site.ini", std::ios::binary)
        << "[Site]\nYamatoSearchHost=" << host << "\nYamatoListHost=" << host << "\nYamatoAddressHost=" << host
        << (withSagawa ? "\nSagawaHost=" + host : std::string()) << "\nPauseMs=0\n";
  }
  void WriteSettings(const std::string& text) {
    std::ofstream(dir_.Path() / "db" / "msr.ini", std::ios::binary) << text;
  }
  fs::path File(const std::string& name) const { return dir_.Path() / name; }

  // A new window on a new view, shown, after its after-show step has run.
  void NewForm() {
    EndForm();
    view_ = std::make_unique<TFakeMainView>();
    held_ = std::make_unique<THeldPages>();
    form_ = std::make_unique<TFrmMain>(*view_);
    form_->FormShow();
    view_->RunPosted();
  }
  // A window whose jobs read the held pages.
  void NewFormOverHeldPages() {
    NewForm();
    form_->JobPages = [this] { return held_->Source(); };
  }
  // Chooses 東京都 and checks the given rows of its cities (0 千代田区,
  // 1 中央区, 2 港区).
  void CheckRows(std::initializer_list<int> rows) {
    view_->SetPrefectureIndex(13);
    form_->cmbAreaClick();
    for (int row : rows) view_->AreaItems.at(static_cast<std::size_t>(row)).Checked = true;
  }
  void StartJob(const fs::path& file) {
    view_->FileName = file;
    form_->btnActionClick();
  }
  bool Idle() const { return view_->Enabled(TControl::btnAction) && !view_->Enabled(TControl::btnCancel); }
  // Handles the jobs' events until the last one has made its final call
  // and the window is idle.
  bool WaitForIdle() {
    return view_->PumpUntil([&] { return form_->LiveWorkers() == 0 && Idle(); });
  }
  // Starts a job at file and answers はい to 中断確認 while a held page
  // downloads; false when no page was held or the window did not come back.
  bool CancelWhileHeld(const fs::path& file) {
    StartJob(file);
    if (!view_->PumpUntil([&] { return held_->Holding(); })) return false;
    view_->Answers = {{TMessageAnswer::Yes}};
    form_->btnCancelClick();
    held_->Release();
    return WaitForIdle();
  }
  // A new window whose parcel-center job over 千代田区 and 中央区 into
  // file has run to its end, the end's question answered.
  void RunWholeJob(const fs::path& file) {
    NewFormOverHeldPages();
    held_->Release();
    CheckRows({0, 1});
    StartJob(file);
    ASSERT_TRUE(WaitForIdle());
  }
  bool LogHas(const std::string& entry) const {
    return std::find(view_->Log.begin(), view_->Log.end(), entry) != view_->Log.end();
  }

  TTempDir dir_;
  std::unique_ptr<THeldPages> held_;
  std::unique_ptr<TFakeMainView> view_;
  std::unique_ptr<TFrmMain> form_;
};

TEST_F(FrmMainTest, LoadSettingsRestoresTheLastChoice) {
  const std::vector<int> all = [] {
    std::vector<int> rows(47);
    for (int i = 0; i < 47; ++i) rows[static_cast<std::size_t>(i)] = i;
    return rows;
  }();
  struct TCase {
    const char* name;
    const char* ini;  // null: no settings file
    TControl kind;
    int area;
    std::vector<int> checked;
    bool allBox;
    int selected;
  };
  const TCase cases[] = {
      {"no settings file: the designed state", nullptr, TControl::rdSel1, 0, {}, false, 0},
      {"47 ones check everything", "[Config]\nSelArea=11111111111111111111111111111111111111111111111\n",
       TControl::rdSel1, 0, all, true, 0},
      {"0101 checks 青森県 and 宮城県", "[Config]\nArea=0\nSelArea=0101\n", TControl::rdSel1, 0, {1, 3}, false, 1},
      {"a short SelArea leaves the rest unchecked", "[Config]\nSelArea=11\n", TControl::rdSel1, 0, {0, 1}, false, 0},
      {"an empty SelArea checks everything", "[Config]\nSelArea=\n", TControl::rdSel1, 0, all, true, 0},
      {"SelOption 7 keeps rdSel1", "[Config]\nSelOption=7\nSelArea=0\n", TControl::rdSel1, 0, {}, false, 0},
      {"SelOption 2 checks rdSel3", "[Config]\nSelOption=2\nSelArea=001\n", TControl::rdSel3, 0, {2}, false, 2},
      {"Area 13 lists the cities of 東京都",
       "[Config]\nSelOption=1\nArea=13\nSelArea=101\n",
       TControl::rdSel2,
       13,
       {0, 2},
       false,
       0},
      {"values in double quotes lose them",
       "[Config]\nSelOption=\"2\"\nArea=\"0\"\nSelArea=\"0101\"\n",
       TControl::rdSel3,
       0,
       {1, 3},
       false,
       1},
      {"values in single quotes lose them", "[Config]\nSelArea='0101'\n", TControl::rdSel1, 0, {1, 3}, false, 1},
      {"of two equal keys the first counts",
       "[Config]\nSelOption=2\nArea=0\nSelArea=0101\nSelOption=1\nselarea=11\nArea=13\n",
       TControl::rdSel3,
       0,
       {1, 3},
       false,
       1},
      {"an Area that is no item selects nothing and lists the prefectures",
       "[Config]\nArea=48\nSelArea=1\n",
       TControl::rdSel1,
       -1,
       {0},
       false,
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_.Path() / "db" / "msr.ini");
    if (c.ini != nullptr) WriteSettings(c.ini);
    NewForm();
    EXPECT_TRUE(view_->Checked(c.kind));
    EXPECT_EQ(view_->PrefectureIndex(), c.area);
    if (c.area == 13) {
      EXPECT_EQ(view_->AreaItems.at(0).Name, "千代田区");
    } else {
      EXPECT_EQ(view_->AreaItemCount(), 47);
    }
    std::vector<int> checked;
    for (int row = 0; row < view_->AreaItemCount(); ++row) {
      if (view_->AreaItemChecked(row)) checked.push_back(row);
    }
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(view_->Checked(TControl::chkArea), c.allBox);
    EXPECT_EQ(view_->SelectedItem, c.selected);
    EXPECT_TRUE(view_->Shown.empty());
  }
}

TEST_F(FrmMainTest, ClosingIdleSavesTheChoiceKeepingOtherKeys) {
  // Another program's keys, a comment, a backslash and Shift_JIS bytes.
  const std::string other = "[Other]\nPath=C:\\data\\new\nName=\x93\x8C\x8B\x9E\nList=a,b\n";
  WriteSettings("; written by hand\n" + other + "[Config]\nSelOption=0\nExtra=1\nSelOption=1\n");
  NewForm();
  view_->SetChecked(TControl::rdSel3, true);
  CheckRows({0, 2});
  EXPECT_TRUE(form_->FormCloseQuery());
  // The profile functions of Windows end the lines they write with CR LF.
  std::string written = ReadFileBytes(dir_.Path() / "db" / "msr.ini");
  for (std::size_t at; (at = written.find("\r\n")) != std::string::npos;) written.erase(at, 1);
  EXPECT_NE(written.find("; written by hand\n"), std::string::npos) << written;
  EXPECT_NE(written.find(other), std::string::npos) << written;
  // The keys of Config stay in their places, the first of a repeated one
  // set (so that it reads back; Windows leaves the others, which never
  // count); new ones follow in the order written.
  const std::string selArea = "101" + std::string(static_cast<std::size_t>(view_->AreaItemCount()) - 3, '0');
  const std::string config = std::string("[Config]\nSelOption=2\nExtra=1\n") + (kWindows ? "SelOption=1\n" : "") +
                             "Area=13\nSelArea=" + selArea + "\nFileType=csv\nLeft=100\nTop=100\n";
  ASSERT_GE(written.size(), config.size());
  EXPECT_EQ(written.substr(written.size() - config.size()), config);
}

// The save dialog's file type and the window's place come back at the next
// start; a place on no screen (a monitor since removed) leaves the window
// where the desktop put it.
TEST_F(FrmMainTest, TheFileTypeAndTheWindowsPlaceComeBack) {
  struct TCase {
    const char* name;
    const char* ini;
    TOutputFormat type;
    TWindowPlace place;
    const char* proposed;
  };
  const TCase cases[] = {
      {"as saved",
       "FileType=geojson\nLeft=300\nTop=-20\n",
       TOutputFormat::GeoJson,
       {300, -20},
       "ヤマト_宅急便センター_東京都.geojson"},
      {"UTF-8 CSV keeps .csv",
       "FileType=csv-utf8\n",
       TOutputFormat::CsvUtf8,
       {100, 100},
       "ヤマト_宅急便センター_東京都.csv"},
      {"an unknown type and a place that is no number",
       "FileType=xls\nLeft=a\nTop=5\n",
       TOutputFormat::Csv,
       {100, 100},
       "ヤマト_宅急便センター_東京都.csv"},
      {"a place on no screen",
       "Left=9000\nTop=10\n",
       TOutputFormat::Csv,
       {100, 100},
       "ヤマト_宅急便センター_東京都.csv"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(std::string("[Config]\nArea=13\nSelArea=001\n") + c.ini);
    EndForm();
    view_ = std::make_unique<TFakeMainView>();
    view_->OnScreen = [](const TWindowPlace& place) { return place.Left < 4000; };
    held_ = std::make_unique<THeldPages>();
    form_ = std::make_unique<TFrmMain>(*view_);
    form_->FormShow();
    view_->RunPosted();
    EXPECT_EQ(form_->FileType, c.type);
    EXPECT_EQ(view_->Place.Left, c.place.Left);
    EXPECT_EQ(view_->Place.Top, c.place.Top);
    form_->btnActionClick();  // the dialog is cancelled
    ASSERT_EQ(view_->Proposed.size(), 1u);
    EXPECT_EQ(view_->Proposed[0], PathFromUtf8(c.proposed));
    EXPECT_EQ(view_->ProposedFormats, std::vector<TOutputFormat>{c.type});
  }
}

TEST_F(FrmMainTest, MissingDatabaseEndsTheProgramWithoutSaving) {
  // A link loop fails the check as a folder without permission would (Wine
  // makes no symbolic links).
  for (const bool linkLoop : {false, !kWindows}) {
    SCOPED_TRACE(linkLoop ? "a database file that cannot be looked at" : "no database file");
    fs::remove(dir_.Path() / "db" / "msr_data.db");
    if (linkLoop) fs::create_symlink("msr_data.db", dir_.Path() / "db" / "msr_data.db");
    NewForm();
    EXPECT_EQ(view_->Captions(), TCaptions{"設定エラー"});
    // Where the file was looked for is named.
    EXPECT_EQ(view_->Shown.at(0).Text, "DBファイルの設定が正しくありません。\n管理者に確認してください。\n" +
                                           PathToUtf8((dir_.Path() / "db" / "msr_data.db").make_preferred()));
    EXPECT_TRUE(view_->Shown.at(0).Topmost);
    EXPECT_EQ(view_->Terminated, 1);
    EXPECT_FALSE(LogHas("close"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "db" / "msr.ini"));
    fs::remove(dir_.Path() / "db" / "msr_data.db");
  }
}

TEST_F(FrmMainTest, AreaControlsStayInStep) {
  NewForm();
  for (int row = 0; row < 46; ++row) view_->AreaItems.at(static_cast<std::size_t>(row)).Checked = true;
  form_->lstAreaClickCheck();
  EXPECT_FALSE(view_->Checked(TControl::chkArea));
  view_->AreaItems.at(46).Checked = true;  // the last unchecked item
  form_->lstAreaClickCheck();
  EXPECT_TRUE(view_->Checked(TControl::chkArea));
  view_->AreaItems.at(5).Checked = false;
  form_->lstAreaClickCheck();
  EXPECT_FALSE(view_->Checked(TControl::chkArea));
  EXPECT_TRUE(view_->AreaItemChecked(6));  // the others keep their marks
  EXPECT_FALSE(view_->AreaItemChecked(5));

  view_->SetChecked(TControl::chkArea, true);  // the user's click
  form_->chkAreaClick();
  for (int row = 0; row < 47; ++row) EXPECT_TRUE(view_->AreaItemChecked(row)) << row;

  view_->SetPrefectureIndex(13);
  form_->cmbAreaClick();
  EXPECT_EQ(view_->AreaItems.at(0).Name, "千代田区");
  EXPECT_FALSE(view_->AreaItemChecked(0));
  EXPECT_EQ(view_->SelectedItem, 0);
  EXPECT_GT(view_->ListFocused, 0);
  EXPECT_TRUE(view_->Checked(TControl::chkArea));  // left as it was until an item is toggled
}

TEST_F(FrmMainTest, ClearAsksThenResetsTheChoice) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "answered Yes resets the choice" : "answered No changes nothing");
    NewForm();
    view_->SetChecked(TControl::rdSel3, true);
    CheckRows({1});
    view_->SetChecked(TControl::chkArea, true);
    view_->Answers = {{yes ? TMessageAnswer::Yes : TMessageAnswer::No}};
    form_->btnClearClick();
    EXPECT_EQ(view_->Captions(), TCaptions{"変更確認"});
    EXPECT_EQ(view_->Shown.at(0).Text, "設定した条件を初期化します。\nよろしいですか？");
    EXPECT_TRUE(view_->Shown.at(0).YesNo);
    if (!yes) {
      EXPECT_TRUE(view_->Checked(TControl::rdSel3));
      EXPECT_EQ(view_->PrefectureIndex(), 13);
      EXPECT_TRUE(view_->AreaItemChecked(1));
      continue;
    }
    EXPECT_TRUE(view_->Checked(TControl::rdSel1));
    EXPECT_FALSE(view_->Checked(TControl::rdSel3));
    EXPECT_EQ(view_->PrefectureIndex(), 0);
    ASSERT_EQ(view_->AreaItemCount(), 47);
    EXPECT_EQ(view_->AreaItems.at(0).Name, "北海道");
    for (int row = 0; row < 47; ++row) EXPECT_FALSE(view_->AreaItemChecked(row)) << row;
    EXPECT_EQ(view_->SelectedItem, 0);
    EXPECT_FALSE(view_->Checked(TControl::chkArea));
  }
}

TEST_F(FrmMainTest, StartRefusalsInTheirOrder) {
  struct TCase {
    const char* name;
    TControl kind;
    bool tokyo;     // 東京都 chosen, else all prefectures
    bool checkOne;  // one area checked
    int hour;
    bool rebuilding;       // another connection holds the area database for writing
    bool sagawaHost;       // db/site.ini sets SagawaHost
    std::string message;   // empty: the save dialog is reached
    std::string proposed;  // the file name the dialog proposes
  };
  const TCase cases[] = {
      {"area stores over all prefectures, before the hour", TControl::rdSel2, false, true, 2, false, true,
       kMsgAreaStoresNeedPrefecture, ""},
      {"no area checked", TControl::rdSel1, true, false, 12, false, true, kMsgNoAreaChecked, ""},
      {"area stores at 2:30", TControl::rdSel2, true, true, 2, false, true, kMsgMaintenanceHours, ""},
      {"area stores at 4:00", TControl::rdSel2, true, true, 4, false, true, "", "ヤマト_エリア別直営店一覧_東京都.csv"},
      {"branches are never refused by the hour", TControl::rdSel3, true, true, 2, false, true, "",
       "佐川急便_営業所_東京都.csv"},
      {"centers over all prefectures", TControl::rdSel1, false, true, 12, false, true, "", "ヤマト_宅急便センター.csv"},
      {"a rebuild holding the area database comes first", TControl::rdSel2, false, false, 2, true, true, kMsgAreaDbBusy,
       ""},
      {"branches need SagawaHost", TControl::rdSel3, true, true, 12, false, false, SiteHostMissingMessage("SagawaHost"),
       ""},
  };
  // 港区 has a locality, so that an area-store job over it reaches the dialog.
  TAreaDb(dir_.Path() / "db" / "msr_data.db")
      .Execute("INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (13, 3, '芝浦１丁目', 'x')");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSiteIni(HttpSite().HostPort(), c.sagawaHost);
    NewForm();
    view_->SetChecked(c.kind, true);
    if (c.tokyo) {
      CheckRows(c.checkOne ? std::initializer_list<int>{2} : std::initializer_list<int>{});
    } else if (c.checkOne) {
      view_->AreaItems.at(12).Checked = true;
    }
    view_->Hour = c.hour;
    view_->FileName.reset();  // the dialog, if reached, is cancelled
    std::unique_ptr<TAreaDb> other;
    if (c.rebuilding) {
      other = std::make_unique<TAreaDb>(dir_.Path() / "db" / "msr_data.db");
      ASSERT_TRUE(other->TryBeginWrite());
    }
    form_->btnActionClick();
    if (other) other->Execute("ROLLBACK");
    if (c.message.empty()) {
      ASSERT_EQ(view_->Proposed.size(), 1U);
      EXPECT_EQ(view_->Proposed[0], PathFromUtf8(c.proposed));
      EXPECT_TRUE(view_->Shown.empty());
    } else {
      EXPECT_TRUE(view_->Proposed.empty());
      EXPECT_EQ(view_->Captions(), TCaptions{"Error"});
      EXPECT_EQ(view_->Shown.at(0).Text, c.message);
      EXPECT_TRUE(view_->Shown.at(0).Topmost);
    }
    EXPECT_TRUE(Idle());
    EXPECT_EQ(form_->LiveWorkers(), 0);
  }
}

TEST_F(FrmMainTest, FileNameRules) {
  struct TCase {
    const char* name;
    const char* typed;
    const char* written;        // empty: nothing started
    const char* replaceAnswer;  // empty: no question is asked
  };
  // data.csv exists in every row. The window asks before any file is
  // replaced (the dialog does not), as the name was typed or completed.
  const TCase cases[] = {
      {"data gets .csv; replacing data.csv is asked, Yes", "data", "data.csv", "Yes"},
      {"data gets .csv; replacing data.csv is asked, No cancels", "data", "", "No"},
      {"data.csv itself is asked about too", "data.csv", "data.csv", "Yes"},
      {"data.csv itself, No cancels", "data.csv", "", "No"},
      // Windows file names ignore case: data.CSV is data.csv there.
      {"data.CSV is kept", "data.CSV", "data.CSV", kWindows ? "Yes" : ""},
      {"data.txt gets .csv", "data.txt", "data.txt.csv", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"data.csv", "data.CSV", "data.txt.csv"}) fs::remove(File(name));
    std::ofstream(File("data.csv")) << "old";
    NewForm();
    CheckRows({2});  // 港区: its search page shows no center
    view_->Answers = {{std::string(c.replaceAnswer) == "Yes" ? TMessageAnswer::Yes : TMessageAnswer::No}};
    StartJob(File(c.typed));
    TCaptions captions;
    if (*c.replaceAnswer != '\0') {
      captions.push_back(TFakeMainView::kReplaceQuestion);
      EXPECT_EQ(view_->Shown.at(0).Text, File(*c.written != '\0' ? c.written : "data.csv").string());
    }
    if (*c.written == '\0') {  // as a cancelled dialog: nothing replaced, nothing started
      EXPECT_EQ(view_->Captions(), captions);
      EXPECT_EQ(ReadFileBytes(File("data.csv")), "old");
      EXPECT_EQ(form_->OutputPath, PathFromUtf8("ヤマト_宅急便センター_東京都.csv"));
      EXPECT_EQ(form_->LiveWorkers(), 0);
      EXPECT_TRUE(Idle());
      continue;
    }
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(form_->OutputPath, File(c.written));
    EXPECT_TRUE(fs::exists(File(c.written)));
    EXPECT_NE(ReadFileBytes(File(c.written)), "old");
    captions.push_back("検索終了");
    EXPECT_EQ(view_->Captions(), captions);
  }
}

TEST_F(FrmMainTest, TheChosenFileTypeDecidesFormatAndExtension) {
  struct TCase {
    TOutputFormat type;
    const char* typed;
    const char* written;
    const char* begins;  // the file's first bytes
  };
  const TCase cases[] = {
      {TOutputFormat::Csv, "data", "data.csv", "\"ID\""},
      {TOutputFormat::CsvUtf8, "data", "data.csv", "\xEF\xBB\xBF\"ID\""},
      {TOutputFormat::GeoJson, "data", "data.geojson", "{\"type\":\"FeatureCollection\""},
      {TOutputFormat::GeoJson, "data.GeoJSON", "data.GeoJSON", "{"},
      // The other type's extension gives way to the chosen one's.
      {TOutputFormat::GeoJson, "data.csv", "data.geojson", "{"},
      {TOutputFormat::Csv, "data.geojson", "data.csv", "\"ID\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.written);
    for (const char* name : {"data.csv", "data.geojson", "data.GeoJSON", "data.csv.geojson"}) fs::remove(File(name));
    fs::remove(dir_.Path() / "db" / "msr.ini");  // the type chosen last
    NewForm();
    CheckRows({2});  // 港区: its search page shows no center
    view_->FileType = c.type;
    StartJob(File(c.typed));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(view_->ProposedFormats, std::vector<TOutputFormat>{TOutputFormat::Csv});  // the dialog's default
    EXPECT_EQ(form_->FileType, c.type);                                                 // proposed the next time
    EXPECT_EQ(form_->OutputPath, File(c.written));
    EXPECT_EQ(ReadFileBytes(File(c.written)).rfind(c.begins, 0), 0u);
  }
}

TEST_F(FrmMainTest, OutputThatCannotBeReplacedRefusesStart) {
  struct TCase {
    const char* name;
    const char* typed;
    const char* fixture;
    bool folderMessage;
  };
  const TCase cases[] = {
      {"an empty folder is never removed", "out.csv", "empty folder", true},
      {"a folder with files", "out.csv", "full folder", true},
      {"a folder named as completed with .csv", "out", "empty folder", true},
      {"a file that cannot be deleted", "out.csv", "locked file", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = File("out.csv");
    fs::remove_all(target);
    const std::string fixture = c.fixture;
    if (fixture == "locked file") {
      std::ofstream(target) << "old";
      if (!MakeUndeletable(target)) {
        std::printf("skipped: this system lets every file here be deleted\n");
        continue;
      }
    } else {
      fs::create_directories(fixture == "full folder" ? target / "inside" : target);
    }
    NewForm();
    CheckRows({2});
    view_->Answers = {{TMessageAnswer::Yes}};  // to replacing the file
    StartJob(File(c.typed));
    const bool undeleted = fs::exists(target);
    if (fixture == "locked file") MakeUndeletable(target, false);
    ASSERT_EQ(view_->Captions().back(), "Error");
    const std::string& text = view_->Shown.back().Text;
    if (c.folderMessage) {
      EXPECT_EQ(view_->Captions(), TCaptions{"Error"});  // no question about replacing a folder
      EXPECT_EQ(text, OutputIsFolderMessage(target));
      EXPECT_TRUE(fs::is_directory(target));
    } else if (kWindows) {
      // Held open by another program: in use, as the system says.
      EXPECT_EQ(text, kMsgFileInUse);
    } else {
      // Linux lets an open file go: what stops it is a right, said as such
      // with the file's or its folder's name.
      EXPECT_NE(text, kMsgFileInUse);
      EXPECT_NE(text.find(PathToUtf8(dir_.Path())), std::string::npos) << text;
    }
    EXPECT_TRUE(undeleted);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(form_->LiveWorkers(), 0);
  }
}

TEST_F(FrmMainTest, WholeJobEndsWithTheCompletionQuestion) {
  struct TCase {
    const char* name;
    bool fileGone;  // removed before the user answers
    bool openerWorks;
  };
  const TCase cases[] = {
      {"Yes opens the file", false, true},
      {"the file was removed before Yes", true, true},
      {"no program opens the file", false, false},
  };
  for (const auto& [target, bytes] : TwoCityCenterPages()) HttpSite().SetPage(target, bytes);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = File("centers.csv");
    fs::remove(file);
    NewForm();
    view_->OpenerWorks = c.openerWorks;
    CheckRows({0, 1});
    view_->Answers = {{TMessageAnswer::Yes, [&] {
                         if (c.fileGone) fs::remove(file);
                       }}};
    StartJob(file);
    // Locked for the job; the kind stays changeable.
    for (TControl control : {TControl::btnAction, TControl::cmbArea, TControl::chkArea, TControl::lstArea}) {
      EXPECT_FALSE(view_->Enabled(control));
    }
    for (TControl control : {TControl::btnCancel, TControl::rdSel2, TControl::btnClear}) {
      EXPECT_TRUE(view_->Enabled(control));
    }
    EXPECT_TRUE(view_->ProgressVisible);
    EXPECT_EQ(view_->Status2, "ページ情報を取得中です。");
    EXPECT_TRUE(view_->BusyCursor);
    // Focus on Cancel, not on クリア; the choice saved at once; the menu can
    // open the file's folder and log.
    EXPECT_EQ(view_->Focused, TControl::btnCancel);
    EXPECT_TRUE(fs::exists(dir_.Path() / "db" / "msr.ini"));
    EXPECT_TRUE(view_->JobFileCommands);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(view_->Focused, TControl::btnAction);

    ASSERT_EQ(view_->Captions().at(0), "処理確認");
    const TMessage& question = view_->Shown.at(0);
    EXPECT_EQ(question.Text, "情報の取得が完了しました。\n保存したファイルを開きますか？");
    EXPECT_TRUE(question.YesNo && question.DefaultNo && question.Topmost);
    // Progress on the bar and the taskbar, then the beep and the flash
    // before the question; the taskbar cleared after it.
    const std::vector<std::string> expected = {"taskbar 1/2", "taskbar 2/2",  "cursor normal",
                                               "beep",        "flash 30 700", "message 処理確認"};
    auto at = view_->Log.begin();
    for (const std::string& entry : expected) {
      at = std::find(at, view_->Log.end(), entry);
      ASSERT_NE(at, view_->Log.end()) << entry;
    }
    EXPECT_EQ(view_->Log.back(), "taskbar none");
    EXPECT_EQ(view_->Maximum, 2);
    // The labels followed the job to its last center.
    ASSERT_GE(view_->Statuses.size(), 2U);
    EXPECT_EQ(view_->Statuses.end()[-2], "東京都中央区 | 3件 取得中 (2/2)");
    if (c.fileGone) {
      EXPECT_FALSE(LogHas("open " + file.string()));
      EXPECT_EQ(view_->Captions(), (TCaptions{"処理確認", "Error"}));
      EXPECT_EQ(view_->Shown.back().Text, "該当するファイルが見つかりませんでした。");
      EXPECT_FALSE(view_->Shown.back().Topmost);
    } else {
      EXPECT_TRUE(LogHas("open " + file.string()));
      EXPECT_NE(ReadFileBytes(file).find("\r\n"), std::string::npos);
      if (c.openerWorks) {
        EXPECT_EQ(view_->Captions(), TCaptions{"処理確認"});
      } else {
        EXPECT_EQ(view_->Captions(), (TCaptions{"処理確認", "Error"}));
        EXPECT_NE(view_->Shown.back().Text.find("CSVファイルを開くプログラム"), std::string::npos);
        EXPECT_NE(view_->Shown.back().Text.find(file.string()), std::string::npos) << view_->Shown.back().Text;
      }
    }
    EXPECT_FALSE(view_->ProgressVisible);
    EXPECT_EQ(view_->Position, 0);
    // The labels say where the rows went; the title had the progress and the time left.
    EXPECT_EQ(view_->Status, PathToUtf8(file));
    EXPECT_EQ(view_->Status2, "3件を保存しました");
    // The title counts the cities finished; the labels named each city as it began.
    EXPECT_EQ(view_->Titles, (std::vector<std::string>{"ミナセル - 0%", "ミナセル - 50% 残り 1分未満", "ミナセル"}));
    EXPECT_NE(std::find(view_->Statuses.begin(), view_->Statuses.end(), "東京都中央区 | 取得中 (地域 2/2)"),
              view_->Statuses.end());
    EXPECT_FALSE(view_->BusyCursor);
    EXPECT_TRUE(view_->Enabled(TControl::lstArea));
    EXPECT_EQ(form_->JobStatus, TJobStatus::Running);
  }
}

// A re-run over its own file keeps the result it replaces and says in the
// end question what changed since.
TEST_F(FrmMainTest, ARerunSaysWhatChangedSinceTheLastResult) {
  for (const auto& [target, bytes] : TwoCityCenterPages()) HttpSite().SetPage(target, bytes);
  const fs::path file = File("centers.csv");
  NewForm();
  CheckRows({0, 1});
  StartJob(file);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(view_->Shown.back().Text, "情報の取得が完了しました。\n保存したファイルを開きますか？");
  const std::string first = ReadFileBytes(file);
  view_->Answers = {{TMessageAnswer::Yes}};  // replace it
  StartJob(file);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(view_->Shown.back().Text,
            "情報の取得が完了しました。\n前回から変更はありません\n保存したファイルを開きますか？");
  EXPECT_EQ(ReadFileBytes(File("centers.prev.csv")), first);
  EXPECT_TRUE(fs::exists(File("centers.csv.changes.csv")));
}

// A cancel that reaches a job which has read every item (and written its
// change report) stops nothing: the job ends as it would have.
TEST_F(FrmMainTest, ACancelAfterTheLastItemLeavesTheJobWhole) {
  const fs::path file = File("centers.csv");
  RunWholeJob(file);
  view_->Answers = {{TMessageAnswer::Yes}};  // replace it
  StartJob(file);
  // The job has ended on its thread; the window has not heard of it yet.
  form_->CurrentJob()->Worker->Wait();
  view_->Answers = {{TMessageAnswer::Yes}};
  form_->btnCancelClick();
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(view_->Captions(), (TCaptions{"処理確認", TFakeMainView::kReplaceQuestion, "中断確認", "処理確認"}));
  EXPECT_EQ(view_->Shown.back().Text,
            "情報の取得が完了しました。\n前回から変更はありません\n保存したファイルを開きますか？");
  EXPECT_EQ(form_->JobStatus, TJobStatus::Running);
  EXPECT_EQ(view_->Status2, "3件を保存しました");
  EXPECT_FALSE(fs::exists(File("centers.csv.resume")));
}

// A re-run whose window is closed in its first item leaves its file marked
// unfinished: the next run has nothing to go on with, replaces it when the
// user says so and still compares with the last whole result.
TEST_F(FrmMainTest, AWindowClosedInTheFirstItemKeepsTheLastWholeResult) {
  const fs::path file = File("centers.csv");
  RunWholeJob(file);
  const std::string whole = ReadFileBytes(file);

  NewForm();
  held_ = std::make_unique<THeldPages>([](const std::string& url) { return url.find("/dtl/01C003/") != url.npos; });
  form_->JobPages = [this] { return held_->Source(); };
  CheckRows({0, 1});
  view_->Answers = {{TMessageAnswer::Yes}};  // replace it
  StartJob(file);
  ASSERT_TRUE(view_->PumpUntil([&] { return held_->Holding(); }));
  view_->Answers = {{TMessageAnswer::Yes}};  // close
  EXPECT_FALSE(form_->FormCloseQuery());
  held_->Release();
  ASSERT_TRUE(view_->PumpUntil([&] { return view_->Terminated > 0; }));
  EXPECT_EQ(ReadFileBytes(File("centers.prev.csv")), whole);
  EXPECT_TRUE(fs::exists(File("centers.csv.resume")));
  EXPECT_FALSE(fs::exists(File("centers.csv.changes.csv")));

  NewFormOverHeldPages();
  held_->Release();
  CheckRows({0, 1});
  view_->Answers = {{TMessageAnswer::Yes}};  // replace it
  StartJob(file);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(view_->Captions(), (TCaptions{TFakeMainView::kReplaceQuestion, "処理確認"}));
  EXPECT_EQ(view_->Shown.back().Text,
            "情報の取得が完了しました。\n前回から変更はありません\n保存したファイルを開きますか？");
  EXPECT_EQ(ReadFileBytes(File("centers.prev.csv")), whole);
  EXPECT_EQ(ReadFileBytes(file), whole);
}

TEST_F(FrmMainTest, JobsEndingWithoutRowsSayWhy) {
  struct TCase {
    const char* name;
    bool reachable;
    TJobStatus status;
    const char* caption;
    std::string message;
  };
  const TCase cases[] = {
      {"nothing found", true, TJobStatus::NothingFound, "検索終了", kMsgNothingFound},
      {"the site cannot be reached", false, TJobStatus::SiteUnreachable, "Error", kMsgSiteUnreachable},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSiteIni(c.reachable ? HttpSite().HostPort() : "127.0.0.1:" + std::to_string(ClosedPort()));
    fs::remove(File("none.csv"));
    NewForm();
    CheckRows({2});
    StartJob(File("none.csv"));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(view_->Captions(), TCaptions{c.caption});
    EXPECT_EQ(view_->Shown.at(0).Text, c.message);
    EXPECT_TRUE(view_->Shown.at(0).Topmost);
    EXPECT_EQ(form_->JobStatus, c.status);
    EXPECT_FALSE(LogHas("beep"));
    EXPECT_EQ(view_->Log.back(), "taskbar none");
  }
}

// An interrupted job's file is never replaced without a question: a
// checkpoint that fits is offered first (no replace question when the job
// goes on), one that does not fit asks before starting afresh, No by
// default, and No touches nothing.
TEST_F(FrmMainTest, AnInterruptedJobGoesOnWhenTheUserSaysSo) {
  const TMessageAnswer yes = TMessageAnswer::Yes;
  const TMessageAnswer no = TMessageAnswer::No;
  const char* replace = TFakeMainView::kReplaceQuestion;
  struct TCase {
    const char* name;
    std::initializer_list<int> rows;  // checked at the second Start
    std::deque<TFakeMainView::TAnswer> answers;
    TCaptions captions;  // of the second Start
    const char* asked;   // the first question's beginning
    bool started;
    bool resumed;
  };
  const char* goOn = "前回中断した取得を続けますか？\n1/2 件の地域を取得済みです（2 件）。";
  const char* cannot =
      "前回中断した取得の続きからは取得できません。\n中断した取得とは取得する地域が違います。\n最初から取得し直して、"
      "前回のファイルを置き換えますか？";
  const TCase cases[] = {
      {"Yes goes on with 中央区, no replace question", {0, 1}, {{yes}}, {"再開確認", "処理確認"}, goOn, true, true},
      {"No, then Yes to replacing, starts afresh",
       {0, 1},
       {{no}, {yes}},
       {"再開確認", replace, "処理確認"},
       goOn,
       true,
       false},
      {"No, then No to replacing, touches nothing", {0, 1}, {{no}, {no}}, {"再開確認", replace}, goOn, false, false},
      {"another choice of cities: Yes replaces", {0}, {{yes}}, {"再開確認", "処理確認"}, cannot, true, false},
      {"another choice of cities: No (the default) touches nothing", {0}, {}, {"再開確認"}, cannot, false, false},
  };
  const fs::path file = File("centers.csv");
  const std::vector<fs::path> files = {file, File("centers.csv.resume"), File("centers.csv.log")};
  const std::string golden =
      WithHost(ReadFileBytes(TestDataPath("yamato-centers/golden-two-cities.csv")), HttpSite().HostPort());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& old : files) fs::remove(old);
    // Cancelled while 中央区's first page downloads: 千代田区 is done.
    NewForm();
    held_ = std::make_unique<THeldPages>([](const std::string& url) { return url.find("adcd=13102") != url.npos; });
    form_->JobPages = [this] { return held_->Source(); };
    CheckRows({0, 1});
    ASSERT_TRUE(CancelWhileHeld(file));
    EXPECT_EQ(view_->Captions(), TCaptions{"中断確認"});
    EXPECT_EQ(view_->Status2, "2件を保存しました");
    ASSERT_TRUE(fs::exists(File("centers.csv.resume")));
    std::vector<std::string> before;
    for (const fs::path& old : files) before.push_back(ReadFileBytes(old));

    NewForm();
    held_->Release();
    form_->JobPages = [this] { return held_->Source(); };
    CheckRows(c.rows);
    view_->Answers = c.answers;
    StartJob(file);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(view_->Captions(), c.captions);
    EXPECT_EQ(view_->Shown.at(0).Text.rfind(c.asked, 0), 0u) << view_->Shown.at(0).Text;
    EXPECT_EQ(view_->Shown.at(0).DefaultNo, c.asked == cannot);
    EXPECT_TRUE(view_->Nested.empty());
    if (!c.started) {
      for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadFileBytes(files[i]), before[i]) << files[i];
      EXPECT_EQ(held_->PagesRead(), 0u);
      continue;
    }
    // Asked after the save dialog (and the checkpoint read meanwhile, the
    // cursor busy), before the job starts.
    ASSERT_GE(view_->Log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(view_->Log.begin(), view_->Log.begin() + 4),
              (std::vector<std::string>{"save dialog", "cursor busy", "cursor normal", "message 再開確認"}));
    const std::vector<std::string> requests = held_->Requests();
    const bool chiyodaAgain = std::any_of(requests.begin(), requests.end(),
                                          [](const std::string& r) { return r.find("adcd=13101") != r.npos; });
    EXPECT_EQ(chiyodaAgain, !c.resumed);
    if (c.rows.size() == 2) {
      EXPECT_EQ(ReadFileBytes(file), golden);
    }
    EXPECT_FALSE(fs::exists(File("centers.csv.resume")));
  }
}

// The choice is in the settings file as soon as a job starts: a crash (or
// a クリア) during the job does not bring back an older one.
TEST_F(FrmMainTest, TheChoiceIsSavedWhenAJobStarts) {
  WriteSettings("[Config]\nSelOption=0\nArea=0\nSelArea=1\n");
  NewFormOverHeldPages();
  view_->SetChecked(TControl::rdSel3, true);
  CheckRows({0, 2});
  StartJob(File("job.csv"));
  view_->Answers = {{TMessageAnswer::Yes}};
  form_->btnClearClick();  // during the job: the window's choice, not the file's
  // The program dies here; the next one starts from the file.
  auto crashed = std::move(form_);
  auto crashedView = std::move(view_);
  auto crashedPages = std::move(held_);
  NewForm();
  EXPECT_TRUE(view_->Checked(TControl::rdSel3));
  EXPECT_EQ(view_->PrefectureIndex(), 13);
  EXPECT_TRUE(view_->AreaItems.at(0).Checked && !view_->AreaItems.at(1).Checked && view_->AreaItems.at(2).Checked);
  EndForm();
  form_ = std::move(crashed);
  view_ = std::move(crashedView);
  held_ = std::move(crashedPages);
}

// Pages in memory whose site stops answering at the first URL that holds
// failFrom.
class TFailingPages : public TPageSource {
 public:
  explicit TFailingPages(std::string failFrom) : failFrom_(std::move(failFrom)) {
    for (const auto& [target, bytes] : TwoCityCenterPages())
      pages_.SetPage("http://" + HttpSite().HostPort() + target, bytes);
  }
  TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
    if (url.find(failFrom_) != std::string::npos) return TPageLoad::Unreachable;
    return pages_.GetPage(url, lines);
  }
  TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override { return pages_.PostPage(post, lines); }

 private:
  std::string failFrom_;
  TMemoryPages pages_;
};

// What the window says when a job ends other than whole: it names what was
// kept and how to go on.
TEST_F(FrmMainTest, MessagesSayWhatHappenedToTheFile) {
  // The site stops answering at 中央区: 千代田区's rows are kept and the
  // next start can go on.
  NewForm();
  form_->JobPages = [] { return std::make_unique<TFailingPages>("adcd=13102"); };
  CheckRows({0, 1});
  StartJob(File("outage.csv"));
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(view_->Captions(), TCaptions{"Error"});
  EXPECT_EQ(view_->Shown.back().Text,
            std::string(kMsgSiteUnreachable) +
                "\n\nそれまでに取得した 2 "
                "件は保存されています。\n次回、同じ条件で同じファイルに取得を開始すると、続きから取得できます。");
  EXPECT_EQ(view_->Status2, "2件を保存しました");

  // Cancelled before any row: nothing saved, and the labels say so.
  NewFormOverHeldPages();
  CheckRows({0, 1});
  ASSERT_TRUE(CancelWhileHeld(File("cancelled.csv")));
  EXPECT_EQ(view_->Status, "取得を中断しました");
  EXPECT_EQ(view_->Status2, "保存した情報はありません");

  // The menu opens the last job's folder and log.
  view_->Log.clear();
  form_->OpenOutputFolder();
  form_->OpenJobLog();
  EXPECT_EQ(view_->Log, (std::vector<std::string>{"open " + PathToUtf8(File("cancelled.csv").parent_path()),
                                                  "open " + PathToUtf8(File("cancelled.csv.log"))}));
  // A GeoJSON file no program opens is called so.
  fs::remove(File("cancelled.csv"));
  NewForm();
  view_->OpenerWorks = false;
  view_->FileType = TOutputFormat::GeoJson;
  for (const auto& [target, bytes] : TwoCityCenterPages()) HttpSite().SetPage(target, bytes);
  CheckRows({0});
  view_->Answers = {{TMessageAnswer::Yes}};
  StartJob(File("map"));
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(view_->Captions(), (TCaptions{"処理確認", "Error"}));
  EXPECT_EQ(
      view_->Shown.back().Text.rfind("ファイルを開くことができませんでした。\nGeoJSONファイルを開くプログラム", 0), 0u)
      << view_->Shown.back().Text;
}

// 地図で見る: off until a job has ended with a row that has a position (also
// one that did not end whole) and while the next job writes its file; the
// page goes beside the file and the desktop opens it.
TEST_F(FrmMainTest, MapOfTheLastJob) {
  NewFormOverHeldPages();
  view_->Log.clear();
  form_->OpenMap();
  EXPECT_FALSE(view_->MapCommand);
  EXPECT_TRUE(view_->Log.empty());
  // Cancelled before any row: nothing to show.
  CheckRows({0, 1});
  ASSERT_TRUE(CancelWhileHeld(File("cancelled.csv")));
  EXPECT_FALSE(view_->MapCommand);

  // The site stops answering at 中央区: 千代田区's centers are on the map.
  NewForm();
  form_->JobPages = [] { return std::make_unique<TFailingPages>("adcd=13102"); };
  CheckRows({0, 1});
  StartJob(File("outage.csv"));
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(view_->MapCommand);
  // The next job's file is not whole until it ends.
  form_->JobPages = [this] { return held_->Source(); };
  view_->Answers = {{TMessageAnswer::No}};
  StartJob(File("centers.csv"));
  ASSERT_TRUE(view_->PumpUntil([&] { return held_->Holding(); }));
  EXPECT_FALSE(view_->MapCommand);
  held_->Release();
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(view_->MapCommand);

  view_->Log.clear();
  view_->Shown.clear();
  form_->OpenMap();
  const fs::path page = File("centers.csv.map.html");
  EXPECT_EQ(view_->Log, std::vector<std::string>{"open " + PathToUtf8(page)});
  EXPECT_TRUE(view_->Shown.empty());
  const std::string html = ReadFileBytes(page);
  EXPECT_NE(html.find("<title>centers.csv</title>"), std::string::npos);
  // 01C003 has no position.
  EXPECT_NE(html.find("\"markers\":[[35.6937253923682,139.758090683125],[35.6737276867978,139.766990864802]]"),
            std::string::npos);
  EXPECT_NE(html.find("地図に表示できない 1件"), std::string::npos);

  view_->OpenerWorks = false;
  form_->OpenMap();
  ASSERT_EQ(view_->Captions(), TCaptions{"Error"});
  EXPECT_EQ(view_->Shown.back().Text.rfind("地図のページを開くことができませんでした。\n", 0), 0u);
  EXPECT_NE(view_->Shown.back().Text.find(PathToUtf8(page)), std::string::npos) << view_->Shown.back().Text;
  // A folder in the page's place is named and left alone.
  fs::remove(page);
  fs::create_directory(page);
  view_->Shown.clear();
  form_->OpenMap();
  ASSERT_EQ(view_->Captions(), TCaptions{"Error"});
  EXPECT_EQ(view_->Shown.back().Text.rfind("地図のページを作成できませんでした。\n", 0), 0u)
      << view_->Shown.back().Text;
  EXPECT_TRUE(fs::is_directory(page));
}

// A notice shows as it comes, while the job goes on: in the second label
// until the next city begins, counted in the title, with a flash; the end
// lists it again.
TEST_F(FrmMainTest, ANoticeShowsAsItComes) {
  NewForm();
  held_ = std::make_unique<THeldPages>([](const std::string& url) { return url.find("adcd=13102") != url.npos; });
  form_->JobPages = [this] { return held_->Source(); };
  CheckRows({0, 1});
  StartJob(File("notice.csv"));
  ASSERT_TRUE(view_->PumpUntil([&] { return held_->Holding(); }));
  view_->RunPosted();
  const std::string notice =
      "サイトのページの形式が変わった可能性があります（宅急便センターの一覧）。ログに詳細があります。";
  form_->CurrentJob()->Notice(notice);
  view_->RunPosted();
  EXPECT_EQ(view_->Status2, notice);
  EXPECT_EQ(view_->Titles.back(), "ミナセル - 50% 残り 1分未満（お知らせ 1 件）");
  EXPECT_TRUE(LogHas("flash 3 700"));
  EXPECT_TRUE(view_->Enabled(TControl::btnCancel));
  EXPECT_TRUE(view_->Shown.empty());
  held_->Release();
  view_->Answers = {{TMessageAnswer::No}};
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(view_->Captions(), (TCaptions{"取得結果", "処理確認"}));
  EXPECT_EQ(view_->Shown.front().Text, notice);
}

#if !defined(_WIN32)
// A folder where no file may be made is named in the refusal, before
// anything starts.
TEST_F(FrmMainTest, AFolderThatCannotBeWrittenIsNamed) {
  const fs::path folder = File("readonly");
  fs::create_directories(folder);
  // "folder/.": the folder itself is made read-only.
  if (!MakeUndeletable(folder / ".")) GTEST_SKIP() << "no way to refuse a folder here";
  NewForm();
  CheckRows({0});
  StartJob(folder / "x.csv");
  MakeUndeletable(folder / ".", false);
  EXPECT_EQ(view_->Captions(), TCaptions{"Error"});
  EXPECT_NE(view_->Shown.back().Text.find("保存先のフォルダ「" + PathToUtf8(folder) + "」"), std::string::npos)
      << view_->Shown.back().Text;
  EXPECT_EQ(form_->LiveWorkers(), 0);
  EXPECT_FALSE(fs::exists(folder / "x.csv"));
}
#endif

TEST(NoticesText, ShowsTenAndNamesTheLogForTheRest) {
  const fs::path csv = fs::path("out") / "centers.csv";
  std::vector<std::string> notices;
  std::string shown;
  for (int i = 1; i <= 11; ++i) {
    notices.push_back("notice " + std::to_string(i));
    if (i <= 10) shown += (i > 1 ? "\n" : "") + notices.back();
  }
  EXPECT_EQ(NoticesText(std::vector<std::string>(notices.begin(), notices.end() - 1), csv), shown);
  EXPECT_EQ(NoticesText(notices, csv), shown + "\nほか 1 件は " + PathToUtf8(csv) + ".log にあります。");
}

// The window's state table: what Start, Cancel, a close request and the
// job's final call do to the window, whichever comes first.
class WindowStateTable : public FrmMainTest {
 protected:
  enum class TStep {
    Start,               // Start over 千代田区 and 中央区; the job waits at its first page
    ShowProgress,        // the window handles the job's first events
    CancelNo,            // Cancel pressed, No to the question (if one is asked)
    CancelYes,           // Cancel pressed, Yes to the question (if one is asked)
    CloseNo,             // the window closed, No to the question
    CloseYes,            // the window closed, Yes to the question
    CancelYesAsJobEnds,  // Cancel; the job ends while the question is open; then Yes
    CloseYesAsJobEnds,   // a close; the job ends while the question is open; then Yes
    JobEnds,             // the pages go; the window handles the job's events to its final call
  };

  // Lets the pages go and handles the job's events to its final call.
  std::function<void()> JobEndsMeanwhile() {
    return [this] {
      held_->Release();
      EXPECT_TRUE(view_->PumpUntil([&] { return form_->LiveWorkers() == 0; }));
    };
  }

  void Run(TStep step) {
    switch (step) {
      case TStep::Start:
        // The file of an earlier job is replaced.
        if (fs::exists(File("job.csv"))) view_->Answers = {{TMessageAnswer::Yes}};
        StartJob(File("job.csv"));
        ASSERT_TRUE(view_->Enabled(TControl::btnCancel));
        break;
      case TStep::ShowProgress:
        ASSERT_TRUE(view_->PumpUntil([&] { return view_->Position > 0; }));
        break;
      case TStep::CancelNo:
      case TStep::CancelYes:
        view_->Answers = {{step == TStep::CancelYes ? TMessageAnswer::Yes : TMessageAnswer::No}};
        form_->btnCancelClick();
        break;
      case TStep::CloseNo:
      case TStep::CloseYes:
        view_->Answers = {{step == TStep::CloseYes ? TMessageAnswer::Yes : TMessageAnswer::No}};
        EXPECT_FALSE(form_->FormCloseQuery());  // refused either way
        break;
      case TStep::CancelYesAsJobEnds:
        view_->Answers = {{TMessageAnswer::Yes, [this] {
                             JobEndsMeanwhile()();
                             // A Start that gets past the open box starts nothing.
                             form_->btnActionClick();
                             EXPECT_EQ(form_->LiveWorkers(), 0);
                           }}};
        form_->btnCancelClick();
        view_->RunPosted();  // what the window handles once the box has closed
        break;
      case TStep::CloseYesAsJobEnds:
        view_->Answers = {{TMessageAnswer::Yes, JobEndsMeanwhile()}};
        EXPECT_FALSE(form_->FormCloseQuery());
        view_->RunPosted();
        break;
      case TStep::JobEnds:
        JobEndsMeanwhile()();
        break;
    }
  }
};

TEST_F(WindowStateTable, Transitions) {
  using S = TStep;
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
    TCaptions captions;
    int jobStatus;    // the design's number
    bool idle;        // Start enabled, Cancel disabled
    int terminated;   // the program's end
    bool jobStopped;  // the job read fewer pages than a whole one
  };
  const TCase cases[] = {
      {"a job that ends by itself asks to open the file",
       {S::Start, S::ShowProgress, S::JobEnds},
       {"処理確認"},
       0,
       true,
       0,
       false},
      {"Cancel answered No lets the job go on",
       {S::Start, S::ShowProgress, S::CancelNo, S::JobEnds},
       {"中断確認", "処理確認"},
       0,
       true,
       0,
       false},
      {"Cancel right after Start asks first",
       {S::Start, S::CancelNo, S::JobEnds},
       {"中断確認", "処理確認"},
       0,
       true,
       0,
       false},
      {"Cancel answered Yes stops the job without a message",
       {S::Start, S::ShowProgress, S::CancelYes, S::JobEnds},
       {"中断確認"},
       2,
       true,
       0,
       true},
      {"a close answered No lets the job go on",
       {S::Start, S::ShowProgress, S::CloseNo, S::JobEnds},
       {"終了確認", "処理確認"},
       0,
       true,
       0,
       false},
      {"a close answered Yes stops the job, then saves and ends",
       {S::Start, S::ShowProgress, S::CloseYes, S::JobEnds},
       {"終了確認"},
       6,
       false,
       1,
       true},
      {"Cancel after an accepted close ends the program at once",
       {S::Start, S::CloseYes, S::CancelYes},
       {"終了確認"},
       6,
       false,
       1,
       true},
      {"the job ends while the cancel question is open: Yes is for that job, which ended; its end is told after",
       {S::Start, S::ShowProgress, S::CancelYesAsJobEnds},
       {"中断確認", "処理確認"},
       0,
       true,
       0,
       false},
      {"after that, the next Start begins at 0 again",
       {S::Start, S::CancelYesAsJobEnds, S::Start, S::JobEnds},
       {"中断確認", "処理確認", TFakeMainView::kReplaceQuestion, "処理確認"},
       0,
       true,
       0,
       false},
      {"the job ends while the close question is open: Yes still ends the program, without the end question",
       {S::Start, S::ShowProgress, S::CloseYesAsJobEnds},
       {"終了確認"},
       5,
       false,
       1,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_.Path() / "db" / "msr.ini");
    for (const char* name : {"job.csv", "job.csv.resume", "job.csv.log"}) fs::remove(File(name));
    NewFormOverHeldPages();
    CheckRows({0, 1});
    for (TStep step : c.steps) {
      Run(step);
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(view_->Captions(), c.captions);
    EXPECT_EQ(static_cast<int>(form_->JobStatus), c.jobStatus);
    EXPECT_EQ(Idle(), c.idle);
    EXPECT_EQ(view_->Terminated, c.terminated);
    // The settings are saved when a job starts; no box opened over another.
    EXPECT_TRUE(fs::exists(dir_.Path() / "db" / "msr.ini"));
    EXPECT_TRUE(view_->Nested.empty()) << view_->Nested.front();
    EXPECT_FALSE(view_->BusyCursor);
    held_->Release();
    ASSERT_TRUE(view_->PumpUntil([&] { return form_->LiveWorkers() == 0; }));
    // A whole job reads the 7 pages; one stopped at its first page, fewer.
    EXPECT_EQ(held_->PagesRead() < 7, c.jobStopped) << held_->PagesRead();
  }
}

TEST_F(WindowStateTable, SecondCancelFreesTheWindowAndKeepsTheStoppingJob) {
  NewFormOverHeldPages();
  CheckRows({0, 1});
  Run(TStep::Start);
  Run(TStep::CancelYes);
  // The second press comes before the job's final call: the window is
  // free at once, while the job it started still stops.
  form_->btnCancelClick();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(form_->Worker(), nullptr);
  EXPECT_EQ(form_->CurrentJob(), nullptr);
  EXPECT_EQ(form_->LiveWorkers(), 1);
  form_->btnActionClick();
  EXPECT_EQ(view_->Shown.back().Text, "前回の取得処理を終了しています。\nしばらくしてから再度実行してください。");
  EXPECT_EQ(form_->LiveWorkers(), 1);

  Run(TStep::JobEnds);  // its progress and its final call are ignored
  EXPECT_EQ(view_->Captions(), (TCaptions{"中断確認", "Error"}));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(view_->Position, 0);
  EXPECT_FALSE(LogHas("taskbar 1/2"));
  Run(TStep::Start);
  EXPECT_EQ(form_->JobStatus, TJobStatus::Running);
  Run(TStep::JobEnds);
  EXPECT_EQ(view_->Captions(), (TCaptions{"中断確認", "Error", TFakeMainView::kReplaceQuestion, "処理確認"}));
}

TEST_F(FrmMainTest, AnErrorInAHandlerIsShownAndTheWindowGoesOn) {
  NewForm();
  view_->SetChecked(TControl::rdSel2, true);
  CheckRows({0});
  view_->Clock = []() -> int { throw std::runtime_error("時計を読めません"); };
  form_->RunHandler([&] { form_->btnActionClick(); });
  EXPECT_EQ(view_->Captions(), TCaptions{"ミナセル"});
  EXPECT_EQ(view_->Shown.at(0).Text, "時計を読めません");
  EXPECT_EQ(view_->Shown.at(0).Icon, TMessageIcon::Error);
  EXPECT_EQ(view_->Terminated, 0);
  EXPECT_TRUE(Idle());

  // The window goes on, and closing it saves the choice.
  view_->Clock = nullptr;
  view_->SetChecked(TControl::rdSel3, true);
  EXPECT_TRUE(form_->FormCloseQuery());
  EXPECT_NE(ReadFileBytes(dir_.Path() / "db" / "msr.ini").find("SelOption=2"), std::string::npos);
}

TEST_F(FrmMainTest, CityCodesLoadWithoutAMessage) {
  std::ofstream(dir_.Path() / "db" / "siku.txt", std::ios::binary) << Utf8ToCharset("13,千代田区,99101\r\n", "CP932");
  NewForm();
  form_->btnUpdateArea3Click();  // AR3: no "終了" message, the bar left full
  EXPECT_TRUE(view_->Shown.empty());
  EXPECT_EQ(view_->Position, view_->Maximum);
  EXPECT_EQ(view_->Status, "取得情報 1件/1件 処理中...");
  TAreaDb db(dir_.Path() / "db" / "msr_data.db");
  TSqlStatement code(db, "SELECT CityCode FROM T02_CITY WHERE AreaID = 13 AND CityID = 1");
  ASSERT_TRUE(code.Step());
  EXPECT_EQ(code.ColumnUtf8(0), "99101");
}

TEST_F(FrmMainTest, MaintenanceCommandsRefused) {
  struct TCase {
    const char* name;
    void (TFrmMain::*button)();
    int hour;
    bool addressHost;  // db/site.ini sets YamatoAddressHost
    bool duringAJob;
    std::string message;
  };
  const TCase cases[] = {
      {"AR1 in the site's maintenance hours", &TFrmMain::btnUpdateAreaClick, 2, true, false, kMsgMaintenanceHours},
      {"AR2 in the site's maintenance hours", &TFrmMain::btnUpdateArea2Click, 3, true, false, kMsgMaintenanceHours},
      {"AR2 without YamatoAddressHost", &TFrmMain::btnUpdateArea2Click, 12, false, false,
       SiteHostMissingMessage("YamatoAddressHost")},
      {"AR3 while a job runs", &TFrmMain::btnUpdateArea3Click, 12, true, true,
       MaintenanceMessage(TMaintenanceResult::Busy, "")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.addressHost) {
      WriteSiteIni(HttpSite().HostPort());
    } else {
      std::ofstream(dir_.Path() / "db" / "site.ini") << "[Site]\nPauseMs=0\n";
    }
    NewFormOverHeldPages();
    if (c.duringAJob) {
      CheckRows({0});
      StartJob(File("job.csv"));
    }
    view_->Hour = c.hour;
    (form_.get()->*c.button)();
    EXPECT_EQ(view_->Captions(), TCaptions{"Error"});
    EXPECT_EQ(view_->Shown.at(0).Text, c.message);
    EXPECT_TRUE(HttpSite().Requests().empty());
    EndForm();
  }
}

// The delivered database has no localities: an area-store job over cities
// without them asks to fetch them first, fetches those cities only with a
// job's progress, and then runs the job; Cancel stops the fetch and keeps
// the cities done.
TEST_F(FrmMainTest, AreaStoresOverCitiesWithoutLocalitiesFetchThemFirst) {
  AddDemoSite(HttpSite(), HttpsSite());
  const auto localities = [this] {
    TAreaDb db(dir_.Path() / "db" / "msr_data.db");
    TSqlStatement query(db, "SELECT CityID, LocalName FROM T03_LOCAL ORDER BY ID");
    std::vector<std::string> rows;
    while (query.Step()) rows.push_back(query.ColumnUtf8(0) + " " + query.ColumnUtf8(1));
    return rows;
  };
  const auto start = [this] {
    NewForm();
    view_->SetChecked(TControl::rdSel2, true);
    CheckRows({0, 1});
    HttpSite().ClearRequests();
    StartJob(File("stores.csv"));
  };
  const std::vector<TCityRef> missing = {{13, 1, "千代田区"}, {13, 2, "中央区"}};

  // No: nothing is fetched, nothing written.
  start();
  ASSERT_EQ(view_->Captions(), TCaptions{"処理確認"});
  EXPECT_EQ(view_->Shown[0].Text, "千代田区、中央区の字・丁目がエリアデータベースにありません。今取得しますか？（約" +
                                      std::to_string(LocalityFetchSeconds(missing, 0)) + "秒）");
  EXPECT_TRUE(view_->Shown[0].YesNo);
  EXPECT_TRUE(view_->Proposed.empty());
  EXPECT_TRUE(HttpSite().Requests().empty());
  EXPECT_TRUE(localities().empty());
  EXPECT_TRUE(Idle());

  // Cancel while 中央区 is fetched: 千代田区's localities stay, no job starts.
  NewForm();
  view_->SetChecked(TControl::rdSel2, true);
  CheckRows({0, 1});
  view_->Answers = {{TMessageAnswer::Yes}};
  view_->OnStatus = [this] {
    if (view_->Status.rfind("取得情報 2件/3件", 0) == 0) {
      view_->Post([this] {
        EXPECT_TRUE(view_->Enabled(TControl::btnCancel));
        view_->Answers.push_back({TMessageAnswer::Yes});
        form_->btnCancelClick();
      });
    }
  };
  StartJob(File("stores.csv"));
  view_->OnStatus = nullptr;
  EXPECT_EQ(view_->Captions(), (TCaptions{"処理確認", "中断確認"}));
  EXPECT_TRUE(view_->Proposed.empty());
  EXPECT_TRUE(Idle());
  EXPECT_EQ(view_->Titles.back(), "ミナセル");
  EXPECT_EQ(localities(), (std::vector<std::string>{"1 神田錦町１丁目", "1 二番町", "1 大手町１丁目"}));

  // Yes: the localities of 中央区 (the one still missing), then the job.
  start();
  ASSERT_EQ(view_->Captions(), TCaptions{"処理確認"});
  EXPECT_NE(view_->Shown[0].Text.find("中央区の字・丁目がエリアデータベースにありません。"), std::string::npos);
  view_->Shown.clear();
  view_->Answers = {{TMessageAnswer::Yes}};
  form_->btnActionClick();
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(view_->Captions(), (TCaptions{"処理確認", "処理確認"}));  // the question, then the job's completion
  EXPECT_EQ(localities(), (std::vector<std::string>{"1 神田錦町１丁目", "1 二番町", "1 大手町１丁目", "2 日本橋２丁目",
                                                    "2 晴海３丁目"}));
  // The fetch showed its progress as a job does: the prefecture's page is
  // known now, so one step for the city alone.
  EXPECT_TRUE(LogHas("taskbar 1/1")) << testing::PrintToString(view_->Log);
  EXPECT_NE(std::find(view_->Titles.begin(), view_->Titles.end(), "ミナセル - 0%"), view_->Titles.end());

  // The job's file is the one a job over those localities writes.
  TTestJob reference;
  reference.Kind = ListingKind::YamatoAreaStores;
  for (const TDemoLocality& locality : DemoLocalities()) {
    if (locality.CityId > 2) continue;
    reference.Entries.push_back(Utf8ToCp932("東京都," + std::string(locality.CityId == 1 ? "千代田区" : "中央区") +
                                            "," + locality.LocalName + "," + locality.LocalValue));
  }
  reference.OutputPath = File("reference.csv");
  TSiteSettings site;
  site.YamatoAddressHost = HttpSite().HostPort();
  site.PauseMs = 0;
  reference.Site = site;
  RunJob(reference);
  EXPECT_EQ(ReadFileBytes(File("stores.csv")), ReadFileBytes(File("reference.csv")));
}

// A fetch that could not read a checked city (a page the site answered with
// an error, a link to the city without a query) names it and starts no job:
// the job would leave the city out without a word.
TEST_F(FrmMainTest, AFetchOfLocalitiesThatMissesACityStartsNoJob) {
  const std::string path = "/sneko2/AddressListSearch?";
  const struct {
    const char* name;
    std::string target;  // the page that goes wrong
    std::string page;
    std::string named;  // in the message
  } cases[] = {
      // 千代田区's page links one town, whose page is a rate limit's answer.
      {"a town page answered 503", path + "ACTID=JSP_SNAL0010&KEN=13&SIK=13101",
       "<p><a href=\"/sneko2/AddressListSearch?TOWN=aoba\">青葉町</a></p>\n",
       "千代田区 のページを読めませんでした（HTTP 503 のページ: " + path + "TOWN=aoba）"},
      {"the prefecture's link to a city unquoted", path + "ACTID=JSP_SNAL0000&KEN=13&SHF=1",
       "<td><a href=/sneko2/AddressListSearch?ACTID=JSP_SNAL0010&KEN=13&SIK=13101>千代田区</a></td>\n"
       "<td><a href=\"/sneko2/AddressListSearch?ACTID=JSP_SNAL0010&KEN=13&SIK=13102\">中央区</a></td>\n",
       "都道府県のページの次の市区町村へのリンクに読める問い合わせ先がありません: 千代田区"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndForm();
    {
      // As delivered: no query, no locality.
      TAreaDb db(dir_.Path() / "db" / "msr_data.db");
      db.Execute("UPDATE T02_CITY SET CityValue = ''; DELETE FROM T03_LOCAL;");
    }
    HttpSite().ClearPages();
    AddDemoSite(HttpSite(), HttpsSite());
    HttpSite().SetPage(c.target, Utf8ToCharset(c.page, "CP932"));
    // The rate limit's answer.
    HttpSite().SetPage(path + "TOWN=aoba", "<p>Service Unavailable</p>\n");
    HttpSite().SetPageStatus(path + "TOWN=aoba", 503);

    NewForm();
    view_->SetChecked(TControl::rdSel2, true);
    CheckRows({0, 1});
    view_->Answers = {{TMessageAnswer::Yes}};
    StartJob(File("stores.csv"));
    ASSERT_EQ(view_->Captions(), (TCaptions{"処理確認", "Error"}));
    EXPECT_NE(view_->Shown[1].Text.find(c.named), std::string::npos) << view_->Shown[1].Text;
    EXPECT_TRUE(view_->Proposed.empty());
    EXPECT_FALSE(fs::exists(File("stores.csv")));
    EXPECT_TRUE(Idle());
  }
}

}  // namespace
