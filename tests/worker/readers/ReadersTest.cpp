// Each carrier's reader, fed pages from memory instead of a site, writes
// its golden file: the readers depend on their page source alone.

#include <gtest/gtest.h>

#include "common/AppDir.h"
#include "tests/support/GoldenJobs.h"
#include "tests/support/Pages.h"
#include "tests/support/TestJob.h"

namespace {

TEST(Readers, EachReaderWritesItsGoldenFileFromPagesInMemory) {
  TTempDir dir;
  SetAppDir(dir.Path());
  for (const TGoldenJob& c : GoldenJobs()) {
    SCOPED_TRACE(c.name);
    TTestJob job;
    job.Kind = c.kind;
    job.Entries = c.entries;
    job.OutputPath = dir.Path() / "out.csv";
    job.Site = GoldenSite();
    TMemoryPages pages;
    c.serve(pages);
    RunJob(job, &pages);
    EXPECT_EQ(ReadFileBytes(job.OutputPath), WithHost(ReadFileBytes(TestDataPath(c.golden)), kGoldenHost));
    EXPECT_EQ(job.JobResult, TJobResult::Rows);
  }
}

}  // namespace
