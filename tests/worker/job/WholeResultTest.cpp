// Between runs nothing half-done is taken for a result: a job's file is
// unfinished from its first byte until the job has ended whole, a stopped
// page writes no row, and what a job leaves beside its file (the previous
// result, the checkpoint, the change report, partial files) belongs to it.

#include <gtest/gtest.h>

#include <fstream>

#include "common/AppDir.h"
#include "common/ContentDigest.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "tests/support/Checkpoints.h"
#include "tests/support/GoldenJobs.h"
#include "tests/support/Pages.h"
#include "tests/support/Platform.h"
#include "tests/support/TestJob.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobLog.h"
#include "worker/job/JobStart.h"
#include "worker/results/ChangeReport.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// How a page source breaks a job at one request.
enum class TBreak {
  PageCancelled,  // the stop comes while the page downloads
  PageArrived,    // the stop comes in the pause after the page arrived
  SiteGone,       // the site stops answering
};

// Pages from memory, with the job broken at the request numbered at (0:
// the first) and every request after it.
class TBrokenAt : public TPageSource {
 public:
  TBrokenAt(TMemoryPages& pages, std::size_t at, TBreak how, std::atomic<bool>& stop)
      : pages_(pages), at_(at), how_(how), stop_(stop) {}

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
    return Break([&] { return pages_.GetPage(url, lines); }, lines);
  }
  TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override {
    return Break([&] { return pages_.PostPage(post, lines); }, lines);
  }

 private:
  TPageLoad Break(const std::function<TPageLoad()>& load, TTextLines& lines) {
    if (count_++ < at_) return load();
    if (how_ == TBreak::PageArrived) {
      const TPageLoad loaded = load();
      stop_ = true;
      return loaded;
    }
    lines.clear();
    if (how_ == TBreak::SiteGone) return TPageLoad::Unreachable;
    stop_ = true;
    return TPageLoad::Cancelled;
  }

  TMemoryPages& pages_;
  std::size_t at_;
  TBreak how_;
  std::atomic<bool>& stop_;
  std::size_t count_ = 0;
};

const char* BreakName(TBreak how) {
  switch (how) {
    case TBreak::PageCancelled:
      return "stopped while the page downloads";
    case TBreak::PageArrived:
      return "stopped after the page arrived";
    case TBreak::SiteGone:
      return "the site gone";
  }
  return "";
}

// The first n lines of text (CR LF each).
std::string FirstLines(const std::string& text, std::size_t n) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < n; ++i) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

class WholeResultTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAppDir(dir_.Path()); }

  std::unique_ptr<TTestJob> NewJob(const TGoldenJob& golden, const std::string& name = "out.csv") {
    auto job = std::make_unique<TTestJob>();
    job->Kind = golden.kind;
    job->Entries = golden.entries;
    job->OutputPath = dir_.Path() / name;
    job->Site = GoldenSite();
    return job;
  }

  // A fresh job as the front ends start one: the file made way for, then
  // the job over pages (the golden pages when null).
  std::unique_ptr<TTestJob> RunFresh(const TGoldenJob& golden, TPageSource* pages = nullptr,
                                     TOutputFormat format = TOutputFormat::Csv, const std::string& name = "out.csv") {
    auto job = NewJob(golden, name);
    job->Format = format;
    EXPECT_EQ(ClearOutput(job->Request()), "");
    TMemoryPages whole;
    golden.serve(whole);
    RunJob(*job, pages != nullptr ? pages : &whole);
    return job;
  }

  // The requests of an uninterrupted run and the index of the second item's first.
  static std::vector<std::string> WholeRequests(const TGoldenJob& golden, std::size_t& secondItem) {
    TMemoryPages pages;
    golden.serve(pages);
    TTestJob job;
    job.Kind = golden.kind;
    job.Entries = golden.entries;
    TTempDir scratch;
    job.OutputPath = scratch.Path() / "whole.csv";
    job.Site = GoldenSite();
    RunJob(job, &pages);
    const std::vector<std::string> requests = pages.Requests();
    secondItem = 0;
    while (secondItem < requests.size() && requests[secondItem].find(golden.secondItemMark) == std::string::npos) {
      ++secondItem;
    }
    return requests;
  }

  std::string Golden(const TGoldenJob& golden) const {
    return WithHost(ReadFileBytes(TestDataPath(golden.golden)), kGoldenHost);
  }

  TTempDir dir_;
};

// A re-run that a stop, an outage (or a kill, which leaves the same) cuts
// short in its first work item leaves its file marked unfinished: the next
// run, fresh or going on, keeps the last whole result as the previous one
// and reports against it, and no report of an earlier pair is left beside
// the unfinished file.
TEST_F(WholeResultTest, AReRunCutShortInItsFirstItemNeverReplacesTheLastWholeResult) {
  for (const TGoldenJob& golden : GoldenJobs()) {
    std::size_t secondItem = 0;
    WholeRequests(golden, secondItem);
    ASSERT_GT(secondItem, 0u);
    for (const TBreak how : {TBreak::PageArrived, TBreak::SiteGone}) {
      for (const bool goesOn : {false, true}) {
        SCOPED_TRACE(std::string(golden.name) + ", " + BreakName(how) + (goesOn ? ", resumed" : ", run afresh"));
        std::vector<fs::path> earlier;
        for (const fs::path& file : fs::directory_iterator(dir_.Path())) {
          if (PathToUtf8(file.filename()).rfind("out.", 0) == 0) earlier.push_back(file);
        }
        for (const fs::path& file : earlier) fs::remove(file);
        ASSERT_EQ(RunFresh(golden)->JobResult, TJobResult::Rows);
        ASSERT_EQ(RunFresh(golden)->Changes, "前回から変更はありません");
        const fs::path output = dir_.Path() / "out.csv";
        const std::string whole = ReadFileBytes(output);
        ASSERT_TRUE(fs::exists(ChangeReportPath(output)));

        // Cut short at the first item's last page, after its other rows.
        TMemoryPages pages;
        golden.serve(pages);
        auto cut = NewJob(golden);
        TBrokenAt broken(pages, secondItem - 1, how, cut->Stop);
        ASSERT_EQ(ClearOutput(cut->Request()), "");
        RunJob(*cut, &broken);
        EXPECT_FALSE(cut->Completed);
        EXPECT_EQ(ReadFileBytes(PreviousResultPath(output)), whole);
        EXPECT_FALSE(fs::exists(ChangeReportPath(output)));
        TJobCheckpoint checkpoint;
        std::string why;
        ASSERT_TRUE(ReadCheckpoint(CheckpointPath(output), checkpoint, why)) << why;
        EXPECT_EQ(checkpoint.NextItem, 0u);
        const TResumeCheck check = CheckResume(NewJob(golden)->Request());
        ASSERT_EQ(check.State, TResumeCheck::TState::Fits) << check.Why;

        auto next = NewJob(golden);
        if (goesOn) {
          next->Resume = check.Checkpoint;
        } else {
          ASSERT_EQ(ClearOutput(next->Request()), "");
        }
        TMemoryPages rest;
        golden.serve(rest);
        RunJob(*next, &rest);
        EXPECT_EQ(next->JobResult, TJobResult::Rows);
        EXPECT_EQ(ReadFileBytes(output), Golden(golden));
        EXPECT_EQ(ReadFileBytes(PreviousResultPath(output)), whole);
        EXPECT_EQ(next->Changes, "前回から変更はありません");
        EXPECT_FALSE(fs::exists(CheckpointPath(output)));
      }
    }
  }
}

// A stop anywhere in a page, while it downloads or in the pause after it,
// writes no row of it: the file holds whole rows of the pages before only,
// and going on gives the file an uninterrupted run writes.
TEST_F(WholeResultTest, AStopInAPageWritesNoRowOfIt) {
  for (const TGoldenJob& golden : GoldenJobs()) {
    std::size_t secondItem = 0;
    const std::vector<std::string> requests = WholeRequests(golden, secondItem);
    for (std::size_t at = 0; at < requests.size(); ++at) {
      for (const TBreak how : {TBreak::PageCancelled, TBreak::PageArrived}) {
        SCOPED_TRACE(std::string(golden.name) + ", " + BreakName(how) + ": " + requests[at]);
        fs::remove(dir_.Path() / "out.csv");
        fs::remove(CheckpointPath(dir_.Path() / "out.csv"));
        TMemoryPages pages;
        golden.serve(pages);
        auto job = NewJob(golden);
        TBrokenAt broken(pages, at, how, job->Stop);
        RunJob(*job, &broken);
        const std::string cut = ReadFileBytes(job->OutputPath);
        const std::size_t lines = LineCount(cut);
        EXPECT_EQ(cut, FirstLines(Golden(golden), lines));
        EXPECT_EQ(cut.size(), cut.empty() ? 0 : cut.rfind("\r\n") + 2);

        TJobCheckpoint checkpoint;
        std::string why;
        ASSERT_TRUE(ReadCheckpoint(CheckpointPath(job->OutputPath), checkpoint, why)) << why;
        auto resumed = NewJob(golden);
        resumed->Resume = checkpoint;
        TMemoryPages rest;
        golden.serve(rest);
        RunJob(*resumed, &rest);
        EXPECT_EQ(ReadFileBytes(resumed->OutputPath), Golden(golden));
      }
    }
  }
}

// A checkpoint is read only when it is a small regular file whose text is
// as a job wrote it and whose IDs are those of the file's rows; anything
// else is refused at once with the reason, and neither it nor the file is
// touched.
TEST_F(WholeResultTest, ACheckpointIsReadSafely) {
  const TGoldenJob golden = GoldenJobs().front();  // parcel centers: they record their IDs
  std::size_t secondItem = 0;
  WholeRequests(golden, secondItem);
  TMemoryPages pages;
  golden.serve(pages);
  auto job = NewJob(golden);
  TBrokenAt broken(pages, secondItem, TBreak::PageArrived, job->Stop);
  RunJob(*job, &broken);
  const fs::path path = CheckpointPath(job->OutputPath);
  const std::string original = ReadFileBytes(path);
  const std::string csv = ReadFileBytes(job->OutputPath);
  TJobCheckpoint good;
  std::string why;
  ASSERT_TRUE(ReadCheckpoint(path, good, why)) << why;
  ASSERT_EQ(good.NextItem, 1u);
  ASSERT_EQ(good.SeenIds.size(), 2u);

  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = original;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string firstSeen =
      original.substr(original.find("seen "), original.find('\n', original.find("seen ")) - original.find("seen ") + 1);
  const struct {
    const char* name;
    std::string text;
  } edits[] = {
      {"next raised to the end of the work list", replaced("next 1\n", "next 2\n")},
      {"an ID added to seen", replaced(firstSeen, firstSeen + "seen 3939\n")},
      {"an ID taken from seen", replaced(firstSeen, "")},
      {"a digit of the work list's digest", replaced("worklist ", "worklist 0")},
      {"a key given twice, signed again", Resigned(replaced("rows ", "rows 2\nrows "))},
      {"an ID given twice, signed again", Resigned(replaced(firstSeen, firstSeen + firstSeen))},
      {"no finished item, as an earlier version's",
       [&] {
         std::string text = replaced("minaseru-resume 2", "minaseru-resume 1");
         text = text.substr(0, text.find("next ")) + "next 0\ncsvbytes 0\nrows 0\nfound 0\ncontents " +
                TContentDigest().Hex() + "\n";
         return text;
       }()},
      {"an ID added to seen, signed again", Resigned(replaced(firstSeen, firstSeen + "seen 3939\n"))},
      {"an ID taken from seen, signed again", Resigned(replaced(firstSeen, ""))},
      {"the check line cut off", original.substr(0, original.rfind("check "))},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << edit.text;
    const TResumeCheck check = CheckResume(job->Request());
    EXPECT_EQ(check.State, TResumeCheck::TState::DoesNotFit);
    EXPECT_NE(check.Why, "");
    EXPECT_EQ(ReadFileBytes(path), edit.text);
    EXPECT_EQ(ReadFileBytes(job->OutputPath), csv);
  }

  // Things of its name that are no checkpoint: refused before they are
  // read, and a fresh start does not take the file for unfinished.
  struct TPlanted {
    const char* name;
    std::function<void()> plant;
    const char* why;
  };
  std::vector<TPlanted> planted = {
      {"a folder", [&] { fs::create_directory(path); }, "ファイルではない"},
      {"a file larger than a checkpoint can be",
       [&] { std::ofstream(path, std::ios::binary) << std::string(kMaxCheckpointBytes + 1, 'x'); }, "大きすぎる"},
  };
#if !defined(_WIN32)
  planted.push_back({"a pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "ファイルではない"});
#endif
  for (const TPlanted& p : planted) {
    SCOPED_TRACE(p.name);
    fs::remove_all(path);
    p.plant();
    const TResumeCheck check = CheckResume(job->Request());
    EXPECT_EQ(check.State, TResumeCheck::TState::DoesNotFit);
    EXPECT_NE(check.Why.find(p.why), std::string::npos) << check.Why;
    if (fs::is_regular_file(path)) continue;
    EXPECT_NE(ClearOutput(job->Request()).find("はファイルではありません"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(job->OutputPath), csv);
  }
  fs::remove_all(path);

  // As the job wrote it, it fits.
  std::ofstream(path, std::ios::binary) << original;
  EXPECT_EQ(CheckResume(job->Request()).State, TResumeCheck::TState::Fits);
}

// A previous result that is the output under a second name, or an output
// named as another's previous result or report, is refused before
// anything is touched; so is a whole result whose previous one cannot
// take its place.
TEST_F(WholeResultTest, TheSideFilesAreNamesOfTheirOwn) {
  const TGoldenJob golden = GoldenJobs().front();
  RunFresh(golden);
  const fs::path output = dir_.Path() / "out.csv";
  const std::string whole = ReadFileBytes(output);

  const std::string log = ReadFileBytes(TJobLog::PathFor(output));

  // A hard link.
  fs::create_hard_link(output, PreviousResultPath(output));
  TJobRequest request = NewJob(golden)->Request();
  const std::string refusal = ClaimOutput(request);
  EXPECT_NE(refusal.find("同じファイルです"), std::string::npos) << refusal;
  EXPECT_EQ(ReadFileBytes(output), whole);
  EXPECT_EQ(ReadFileBytes(TJobLog::PathFor(output)), log);
  fs::remove(PreviousResultPath(output));

  // A folder where the previous result goes.
  fs::create_directory(PreviousResultPath(output));
  EXPECT_NE(ClearOutput(NewJob(golden)->Request()).find("として残せない"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(output), whole);
  fs::remove(PreviousResultPath(output));

  for (const char* name : {"out.prev.csv", "out.PREV.geojson", "out.csv.changes.csv", "out.geojson.changes.csv"}) {
    SCOPED_TRACE(name);
    TJobRequest named = NewJob(golden, name)->Request();
    EXPECT_NE(ClaimOutput(named).find("に使う名前です"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_.Path() / name));
  }
  // Names that only look alike are anyone's.
  for (const char* name : {"prev.csv", "out.changes.csv", "out.csv.changes"}) {
    SCOPED_TRACE(name);
    TJobRequest named = NewJob(golden, name)->Request();
    EXPECT_EQ(ClaimOutput(named), "");
  }
}

// A CSV and a GeoJSON file of one name, re-run in turn, each keep their
// previous result and their report; a report under its earlier name goes
// with the next fresh run, a result of that name never.
TEST_F(WholeResultTest, EachFormatKeepsItsOwnReport) {
  const TGoldenJob golden = GoldenJobs().front();
  const fs::path csv = dir_.Path() / "c.csv";
  const fs::path geoJson = dir_.Path() / "c.geojson";
  for (int round = 0; round < 2; ++round) {
    RunFresh(golden, nullptr, TOutputFormat::Csv, "c.csv");
    RunFresh(golden, nullptr, TOutputFormat::GeoJson, "c.geojson");
  }
  EXPECT_EQ(ReadFileBytes(PreviousResultPath(csv)), ReadFileBytes(csv));
  EXPECT_EQ(ReadFileBytes(PreviousResultPath(geoJson)), ReadFileBytes(geoJson));
  // Shift_JIS for the CSV's report, UTF-8 with its mark for the GeoJSON's.
  EXPECT_TRUE(IsChangeReportOf(ChangeReportPath(csv), golden.kind));
  EXPECT_NE(ReadFileBytes(ChangeReportPath(csv)).rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(ReadFileBytes(ChangeReportPath(geoJson)).rfind("\xEF\xBB\xBF", 0), 0u);

  const fs::path legacy = dir_.Path() / "c.changes.csv";
  fs::copy_file(ChangeReportPath(csv), legacy);
  RunFresh(golden, nullptr, TOutputFormat::Csv, "c.csv");
  EXPECT_FALSE(fs::exists(legacy));
  RunFresh(golden, nullptr, TOutputFormat::Csv, "c.changes.csv");
  RunFresh(golden, nullptr, TOutputFormat::Csv, "c.csv");
  EXPECT_EQ(ReadFileBytes(legacy), Golden(golden));
}

// Partial files of the output's side files that a killed process left go
// at the next start of a job on that output; those of running processes
// and of other outputs stay.
TEST_F(WholeResultTest, PartialFilesOfAKilledRunGoAtTheNextStart) {
  // No system gives a process this id.
  const std::string dead = "2147483646";
  const std::string alive = std::to_string(CurrentProcessId());
  const struct {
    std::string name;
    bool goes;
  } files[] = {
      {"out.csv.changes.csv." + dead + "-1.partial", true},
      {"out.csv.resume." + dead + "-7.partial", true},
      {"out.csv.map.html." + dead + "-1.partial", true},
      {"out.changes.csv." + dead + "-2.partial", true},
      {"out.csv.changes.csv." + alive + "-1.partial", false},
      {"other.csv.changes.csv." + dead + "-1.partial", false},
      {"out.csv.changes.csv.x-1.partial", false},
  };
  for (const auto& f : files) std::ofstream(dir_.Path() / f.name) << "half";
  RunFresh(GoldenJobs().front());
  for (const auto& f : files) EXPECT_EQ(fs::exists(dir_.Path() / f.name), !f.goes) << f.name;
}

}  // namespace
