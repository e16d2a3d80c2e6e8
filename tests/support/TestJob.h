#pragma once

// A job as the tests run it: its request is filled from work-list entries
// as the area database gives them, it runs on a thread of its own (as the
// front ends run it) and every event it reports is recorded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/SiteSettings.h"
#include "common/SjisText.h"
#include "pages/NetworkPageSource.h"
#include "worker/job/FetchJob.h"
#include "worker/kinds/ListingKinds.h"

// The site settings a test's jobs use unless a test sets its job's own.
inline TSiteSettings& TestSite() {
  static TSiteSettings site;
  return site;
}

class TTestJob : public TJobEvents {
 public:
  // Set up by the test before the job runs.
  ListingKind Kind = ListingKind::YamatoCenters;
  TStringList Entries;  // comma-joined, CP932
  std::filesystem::path OutputPath;
  TOutputFormat Format = TOutputFormat::Csv;
  std::optional<TSiteSettings> Site;  // empty: TestSite()
  std::optional<TJobCheckpoint> Resume;
  std::atomic<bool> Stop{false};

  // Recorded.
  int ProgressMaximum = -1;
  int Steps = 0;
  std::vector<int> StepPositions;
  int FinalCalls = 0;
  TJobResult JobResult = TJobResult::None;
  std::string JobError;
  std::string Changes;
  bool Completed = false;
  std::vector<std::string> Notices;

  // The request: the entries split by the area database's rule, the
  // configured pause as it is (the tests' sites are on this machine).
  TJobRequest Request() const {
    TJobRequest request;
    request.Kind = Kind;
    request.Items = WorkItemsFromEntries(Entries, Listing(Kind).Shape);
    request.OutputPath = OutputPath;
    request.Format = Format;
    request.Site = Site ? *Site : TestSite();
    request.PauseMs = RequestPauseMs(Kind, request.Site);
    request.ScratchFolder = OutputPath.parent_path() / "db";
    request.Resume = Resume;
    return request;
  }

  // Captions ("caption <status> | <status2>", CP932) and what the test
  // added, in order.
  std::vector<std::string> Log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  void AddLog(std::string entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
  }

  void Progress(const TJobProgress& progress) override {
    std::lock_guard lock(mutex_);
    switch (progress.Step) {
      case TProgressStep::Started:
        ProgressMaximum = progress.ItemsTotal;
        break;
      case TProgressStep::ItemStarted:
        ++Steps;
        StepPositions.push_back(progress.ItemsDone);
        break;
      case TProgressStep::Found:
      case TProgressStep::Items: {
        const TStatusTexts texts = StatusTexts(progress);
        log_.push_back("caption " + texts.Status + " | " + texts.Status2);
        break;
      }
    }
  }
  void Notice(const std::string& text) override {
    std::lock_guard lock(mutex_);
    Notices.push_back(text);
  }
  void Finished(const TJobOutcome& outcome) override {
    std::lock_guard lock(mutex_);
    ++FinalCalls;
    JobResult = outcome.Result;
    JobError = outcome.Error;
    Changes = outcome.Changes;
    Completed = outcome.Completed;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};

// Pages from another source, with a stop requested as soon as a page whose
// URL holds a given text has arrived (any page when the text is empty): the
// stop then falls between the download and the reading of that page.
class TStopAfterPage : public TPageSource {
 public:
  TStopAfterPage(TPageSource& pages, std::atomic<bool>& stop, std::string urlPart)
      : pages_(pages), stop_(stop), urlPart_(std::move(urlPart)) {}

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
    const TPageLoad load = pages_.GetPage(url, lines);
    if (url.find(urlPart_) != std::string::npos) stop_ = true;
    return load;
  }
  TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override { return pages_.PostPage(post, lines); }

 private:
  TPageSource& pages_;
  std::atomic<bool>& stop_;
  std::string urlPart_;
};

// Runs the job with the real readers on a thread of its own and waits for
// its end; pages, when given, replaces the download from the sites.
inline void RunJob(TTestJob& job, TPageSource* pages = nullptr) {
  const TJobRequest request = job.Request();
  const int finalCallsBefore = job.FinalCalls;
  std::thread thread([&] { RunJob(request, job, job.Stop, pages); });
  thread.join();
  if (job.FinalCalls != finalCallsBefore + 1) throw std::runtime_error("the job did not end with one final event");
}

// The job's pages from the sites, as RunJob would make them, for a test
// that wraps them.
inline TNetworkPageSource NetworkPages(TTestJob& job) {
  const TJobRequest request = job.Request();
  return TNetworkPageSource(request.Site, request.PauseMs, request.ScratchFolder, &job.Stop);
}
