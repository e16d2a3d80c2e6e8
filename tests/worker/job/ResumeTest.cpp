// A job interrupted after its first work item goes on from its checkpoint
// and writes the file an uninterrupted run writes, without asking again for
// what it had.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "common/AppDir.h"
#include "tests/support/Checkpoints.h"
#include "tests/support/GoldenJobs.h"
#include "tests/support/Pages.h"
#include "tests/support/Platform.h"
#include "tests/support/TestJob.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobLog.h"
#include "worker/job/JobStart.h"

namespace {

// Pages from memory that break off at the first page holding mark: the job
// is stopped once that page has arrived, or the site is gone from then on.
class TBreakingPages : public TPageSource {
 public:
  TBreakingPages(TMemoryPages& pages, const std::string& mark, std::atomic<bool>& stop, bool siteGone)
      : pages_(pages), mark_(mark), stop_(stop), siteGone_(siteGone) {}

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
    return Break(url) ? Broken(lines) : pages_.GetPage(url, lines);
  }
  TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override {
    return Break(post.Body) ? Broken(lines) : pages_.PostPage(post, lines);
  }

 private:
  bool Break(const std::string& request) {
    broken_ = broken_ || request.find(mark_) != std::string::npos;
    return broken_;
  }
  TPageLoad Broken(TTextLines& lines) {
    lines.clear();
    if (siteGone_) return TPageLoad::Unreachable;
    stop_ = true;
    return TPageLoad::Loaded;
  }

  TMemoryPages& pages_;
  std::string mark_;
  std::atomic<bool>& stop_;
  bool siteGone_;
  bool broken_ = false;
};

class ResumeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAppDir(dir_.Path()); }

  std::unique_ptr<TTestJob> NewJob(const TGoldenJob& golden) {
    auto job = std::make_unique<TTestJob>();
    job->Kind = golden.kind;
    job->Entries = golden.entries;
    job->OutputPath = dir_.Path() / "out.csv";
    job->Site = GoldenSite();
    return job;
  }

  TTempDir dir_;
};

TEST_F(ResumeTest, AnInterruptedJobGoesOnToTheUninterruptedFile) {
  for (const TGoldenJob& golden : GoldenJobs()) {
    for (const bool siteGone : {false, true}) {
      SCOPED_TRACE(std::string(golden.name) + (siteGone ? ", site gone" : ", stopped"));
      // What an uninterrupted run asks for.
      TMemoryPages whole;
      golden.serve(whole);
      RunJob(*NewJob(golden), &whole);
      const std::vector<std::string> all = whole.Requests();
      std::size_t second = 0;
      while (second < all.size() && all[second].find(golden.secondItemMark) == std::string::npos) ++second;
      ASSERT_LT(second, all.size());

      TMemoryPages first;
      golden.serve(first);
      auto interrupted = NewJob(golden);
      TBreakingPages breaking(first, golden.secondItemMark, interrupted->Stop, siteGone);
      RunJob(*interrupted, &breaking);
      EXPECT_EQ(interrupted->JobResult, siteGone ? TJobResult::SiteUnreachable : TJobResult::Rows);

      TJobCheckpoint checkpoint;
      std::string why;
      const auto path = CheckpointPath(interrupted->OutputPath);
      ASSERT_TRUE(ReadCheckpoint(path, checkpoint, why)) << why;
      EXPECT_EQ(checkpoint.NextItem, 1u);
      auto resumed = NewJob(golden);
      ASSERT_TRUE(CheckpointFits(checkpoint, golden.kind,
                                 WorkItemsFromEntries(golden.entries, Listing(golden.kind).Shape), GoldenSite(),
                                 resumed->OutputPath, why))
          << why;
      resumed->Resume = checkpoint;
      TMemoryPages rest;
      golden.serve(rest);
      RunJob(*resumed, &rest);

      EXPECT_EQ(ReadFileBytes(resumed->OutputPath), WithHost(ReadFileBytes(TestDataPath(golden.golden)), kGoldenHost));
      // The first item is not asked for again; the rest as an uninterrupted run.
      EXPECT_EQ(rest.Requests(),
                std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(second), all.end()));
      EXPECT_FALSE(std::filesystem::exists(path));  // a completed job leaves none
      EXPECT_NE(ReadFileBytes(TJobLog::PathFor(resumed->OutputPath)).find("再開: 2件目から"), std::string::npos);
    }
  }
}

TEST_F(ResumeTest, ACheckpointThatDoesNotFitIsNeverUsed) {
  const TGoldenJob golden = GoldenJobs().front();
  TMemoryPages pages;
  golden.serve(pages);
  auto job = NewJob(golden);
  TBreakingPages breaking(pages, golden.secondItemMark, job->Stop, false);
  RunJob(*job, &breaking);
  TJobCheckpoint checkpoint;
  std::string why;
  ASSERT_TRUE(ReadCheckpoint(CheckpointPath(job->OutputPath), checkpoint, why)) << why;
  const std::vector<TWorkItem> items = WorkItemsFromEntries(golden.entries, TWorkItemShape::Cities);

  struct Case {
    const char* name;
    ListingKind kind;
    std::vector<TWorkItem> items;
    TSiteSettings site;
    std::string csv;  // the CSV's content ("" keeps it)
    const char* why;
  };
  TSiteSettings otherHost = GoldenSite();
  otherHost.YamatoListHost = "other.example";
  const std::vector<TWorkItem> fewer(items.begin(), items.begin() + 1);
  const Case cases[] = {
      {"another kind", ListingKind::SagawaBranches, items, GoldenSite(), "", "別の種類"},
      {"other areas", ListingKind::YamatoCenters, fewer, GoldenSite(), "", "地域が違います"},
      {"another host", ListingKind::YamatoCenters, items, otherHost, "", "接続先の設定"},
      {"a CSV cut short", ListingKind::YamatoCenters, items, GoldenSite(), "\"ID\"\r\n", "短くなっています"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.csv.empty()) std::ofstream(job->OutputPath, std::ios::binary) << c.csv;
    EXPECT_FALSE(CheckpointFits(checkpoint, c.kind, c.items, c.site, job->OutputPath, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }

  // A file that is not a checkpoint, or a damaged one.
  const auto path = dir_.Path() / "broken.resume";
  for (const char* text : {"", "minaseru-resume 1\nkind 9\n", "minaseru-resume 1\nkind 0\nnext x\n"}) {
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_FALSE(ReadCheckpoint(path, checkpoint, why)) << text;
  }
}

TEST_F(ResumeTest, EveryFormatGoesOnToItsUninterruptedFile) {
  for (const TOutputFormat format : {TOutputFormat::CsvUtf8, TOutputFormat::GeoJson}) {
    for (const TGoldenJob& golden : GoldenJobs()) {
      SCOPED_TRACE(std::string(golden.name) + " as " + FormatInfo(format).CliName);
      TMemoryPages whole;
      golden.serve(whole);
      auto uninterrupted = NewJob(golden);
      uninterrupted->OutputPath = dir_.Path() / "whole";
      uninterrupted->Format = format;
      RunJob(*uninterrupted, &whole);

      TMemoryPages first;
      golden.serve(first);
      auto interrupted = NewJob(golden);
      interrupted->Format = format;
      TBreakingPages breaking(first, golden.secondItemMark, interrupted->Stop, false);
      RunJob(*interrupted, &breaking);
      const std::string broken = ReadFileBytes(interrupted->OutputPath);
      if (format == TOutputFormat::GeoJson) {
        EXPECT_TRUE(nlohmann::json::accept(broken)) << broken;  // valid at every stop
      }
      TJobCheckpoint checkpoint;
      std::string why;
      ASSERT_TRUE(ReadCheckpoint(CheckpointPath(interrupted->OutputPath), checkpoint, why)) << why;
      const std::vector<TWorkItem> items = WorkItemsFromEntries(golden.entries, Listing(golden.kind).Shape);
      // The file was begun in this format and no other.
      EXPECT_FALSE(CheckpointFits(checkpoint, golden.kind, TOutputFormat::Csv, items, GoldenSite(),
                                  interrupted->OutputPath, why));
      EXPECT_NE(why.find("別の形式"), std::string::npos) << why;
      ASSERT_TRUE(CheckpointFits(checkpoint, golden.kind, format, items, GoldenSite(), interrupted->OutputPath, why))
          << why;

      // Bytes of a row cut off by a kill are cut back as well.
      std::ofstream(interrupted->OutputPath, std::ios::binary | std::ios::app) << "{\"type\":\"Fea";
      auto resumed = NewJob(golden);
      resumed->Format = format;
      resumed->Resume = checkpoint;
      TMemoryPages rest;
      golden.serve(rest);
      RunJob(*resumed, &rest);
      EXPECT_EQ(resumed->JobResult, TJobResult::Rows);
      EXPECT_EQ(ReadFileBytes(resumed->OutputPath), ReadFileBytes(uninterrupted->OutputPath));
    }
  }
}

// A checkpoint is checked against the file before anything is cut: one
// that was edited, cut short or points at other bytes is refused, and the
// file stays byte for byte as it was, also when a job is given it anyway.
TEST_F(ResumeTest, ACheckpointIsCheckedAgainstTheFileBeforeItCutsIt) {
  const TGoldenJob golden = GoldenJobs().front();
  TMemoryPages pages;
  golden.serve(pages);
  auto job = NewJob(golden);
  TBreakingPages breaking(pages, golden.secondItemMark, job->Stop, false);
  RunJob(*job, &breaking);
  const std::filesystem::path path = CheckpointPath(job->OutputPath);
  const std::string original = ReadFileBytes(path);
  const std::string csv = ReadFileBytes(job->OutputPath);
  TJobCheckpoint good;
  std::string why;
  ASSERT_TRUE(ReadCheckpoint(path, good, why)) << why;
  ASSERT_GT(good.Rows, 0u);

  // The checkpoint's text with one key's value replaced, or cut after a
  // key, each signed again: the file's checks must refuse it.
  const auto withValue = [&](const std::string& key, const std::string& value) {
    const std::size_t at = original.find("\n" + key + " ") + 1;
    const std::size_t end = original.find('\n', at);
    return Resigned(original.substr(0, at) + key + " " + value + original.substr(end));
  };
  const auto cutAfter = [&](const std::string& key) {
    const std::size_t at = original.find("\n" + key + " ") + 1;
    return Resigned(original.substr(0, original.find('\n', at) + 1));
  };
  const struct {
    const char* name;
    std::string checkpoint;
    bool linkedCsv;
  } cases[] = {
      {"csvbytes 1", withValue("csvbytes", "1"), false},
      {"a cut inside a row", withValue("csvbytes", std::to_string(good.CsvBytes - 5)), false},
      {"rows 0 over a file with rows", withValue("rows", "0"), false},
      {"another digest", withValue("contents", "0123456789abcdef"), false},
      {"cut after csvbytes", cutAfter("csvbytes"), false},
      {"no contents", cutAfter("found"), false},
      {"a CSV that is a link to another file", original, true},
  };
  const std::filesystem::path other = dir_.Path() / "other.csv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.linkedCsv && kWindows) continue;  // links need rights there that a user seldom has
    std::filesystem::remove(job->OutputPath);
    std::ofstream(job->OutputPath, std::ios::binary) << csv;
    if (c.linkedCsv) {
      std::filesystem::rename(job->OutputPath, other);
      std::filesystem::create_symlink(other, job->OutputPath);
    }
    std::ofstream(path, std::ios::binary) << c.checkpoint;
    const TResumeCheck check = CheckResume(job->Request());
    EXPECT_EQ(check.State, TResumeCheck::TState::DoesNotFit);
    EXPECT_NE(check.Why, "");
    // Given to a job anyway, it is still not cut.
    TJobCheckpoint given;
    if (ReadCheckpoint(path, given, why)) {
      auto resumed = NewJob(golden);
      resumed->Resume = given;
      TMemoryPages rest;
      golden.serve(rest);
      RunJob(*resumed, &rest);
      EXPECT_EQ(resumed->JobResult, TJobResult::OutputFailed);
    }
    EXPECT_EQ(ReadFileBytes(c.linkedCsv ? other : job->OutputPath), csv);
    std::filesystem::remove(other);
  }
  std::filesystem::remove(job->OutputPath);
  std::ofstream(job->OutputPath, std::ios::binary) << csv;
  std::ofstream(path, std::ios::binary) << original;
  EXPECT_EQ(CheckResume(job->Request()).State, TResumeCheck::TState::Fits) << CheckResume(job->Request()).Why;
}

}  // namespace
