// A job whose disk fills up: its file keeps its last complete row (the
// GeoJSON stays valid), and after space is freed the job goes on from its
// checkpoint to the file an uninterrupted run writes. The disk is a small
// tmpfs this test mounts, so it needs the right to mount; without it the
// test is skipped.

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "common/AppDir.h"
#include "tests/support/GoldenJobs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestJob.h"
#include "worker/job/JobCheckpoint.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLocalities = 120;

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(dir_.Path());
    disk_ = dir_.Path() / "disk";
    fs::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "no right to mount a small disk";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
  }

  // An area-store job over many localities of one page each: its file
  // outgrows the disk's free space.
  std::unique_ptr<TTestJob> NewJob(const fs::path& output, TOutputFormat format, TMemoryPages& pages) {
    auto job = std::make_unique<TTestJob>();
    job->Kind = ListingKind::YamatoAreaStores;
    job->OutputPath = output;
    job->Format = format;
    job->Site = GoldenSite();
    const std::string page = CarrierFixture("yamato-area-stores/result-marunouchi.html", "CP932");
    for (int n = 1; n <= kLocalities; ++n) {
      const std::string query = "ACTID=JSP_SNAL0030&KEN=13&SIK=13101&MACHI=" + std::to_string(n);
      job->Entries.push_back(Sjis(("東京都,千代田区,丸の内" + std::to_string(n) + "丁目," + query).c_str()));
      pages.SetPage("http://" + kGoldenHost + "/sneko2/AddressListSearch?" + query, page);
    }
    return job;
  }

  TTempDir dir_;
  fs::path disk_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, TheFileKeepsItsLastRowAndTheJobGoesOnOnceThereIsSpace) {
  for (const TOutputFormat format : {TOutputFormat::Csv, TOutputFormat::GeoJson}) {
    SCOPED_TRACE(FormatInfo(format).CliName);
    for (const auto& entry : fs::directory_iterator(disk_)) fs::remove_all(entry.path());
    TMemoryPages pages;
    auto whole = NewJob(dir_.Path() / "whole", format, pages);
    RunJob(*whole, &pages);
    const std::string uninterrupted = ReadFileBytes(whole->OutputPath);
    ASSERT_GT(uninterrupted.size(), 32u * 1024u);

    // A disk with room for a part of the file, its log and its checkpoint.
    {
      std::ofstream filler(disk_ / "filler", std::ios::binary);
      filler << std::string(224 * 1024, 'x');
    }
    auto job = NewJob(disk_ / "out", format, pages);
    RunJob(*job, &pages);
    EXPECT_EQ(job->JobResult, TJobResult::OutputFailed) << job->JobError;
    // A checkpoint or log that cannot be written is told once, not per item.
    for (const char* what : {"中断情報", "取得のログ"}) {
      EXPECT_LE(std::count_if(job->Notices.begin(), job->Notices.end(),
                              [&](const std::string& notice) { return notice.find(what) != std::string::npos; }),
                1);
    }
    const std::string cut = ReadFileBytes(job->OutputPath);
    ASSERT_FALSE(cut.empty());
    if (format == TOutputFormat::GeoJson) {
      EXPECT_TRUE(nlohmann::json::accept(cut)) << cut.substr(cut.size() > 200 ? cut.size() - 200 : 0);
    } else {
      EXPECT_EQ(cut.substr(cut.size() - 2), "\r\n");
      EXPECT_LT(cut.size(), uninterrupted.size());
      EXPECT_EQ(uninterrupted.compare(0, cut.size(), cut), 0);  // whole rows of the uninterrupted file
    }

    fs::remove(disk_ / "filler");
    TJobCheckpoint checkpoint;
    std::string why;
    ASSERT_TRUE(ReadCheckpoint(CheckpointPath(job->OutputPath), checkpoint, why)) << why;
    auto resumed = NewJob(disk_ / "out", format, pages);
    resumed->Resume = checkpoint;
    RunJob(*resumed, &pages);
    EXPECT_EQ(resumed->JobResult, TJobResult::Rows) << resumed->JobError;
    const std::string resumedFile = ReadFileBytes(resumed->OutputPath);
    EXPECT_TRUE(resumedFile == uninterrupted) << resumedFile.size() << " bytes, not " << uninterrupted.size();
  }
}

// A disk with no room at all, or with room for the log and the checkpoint
// only (a page of tmpfs each), never gets a file that looks like a
// result: the job is refused before its file exists, or the file whose
// header it could not write goes again, and the message says that the
// disk is full.
TEST_F(FullDiskTest, ADiskWithoutRoomGetsNoFileOfTheJob) {
  for (const TOutputFormat format : {TOutputFormat::Csv, TOutputFormat::GeoJson}) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{4096}, std::size_t{8192}}) {
      SCOPED_TRACE(std::string(FormatInfo(format).CliName) + ", " + std::to_string(room) + " bytes free");
      for (const auto& entry : fs::directory_iterator(disk_)) fs::remove_all(entry.path());
      {
        std::ofstream filler(disk_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
      }
      fs::resize_file(disk_ / "filler", fs::file_size(disk_ / "filler") - room);
      TMemoryPages pages;
      auto job = NewJob(disk_ / "out", format, pages);
      RunJob(*job, &pages);
      EXPECT_EQ(job->JobResult, TJobResult::OutputFailed);
      EXPECT_NE(job->JobError.find("ディスクの空き"), std::string::npos) << job->JobError;
      EXPECT_FALSE(fs::exists(disk_ / "out"));
      EXPECT_FALSE(fs::exists(CheckpointPath(disk_ / "out")));
    }
  }
}

}  // namespace
