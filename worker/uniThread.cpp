/*
 * Runs one fetch job on its own thread: Start launches ThreadProc, which calls Execute and then,
 * for a self-freeing object, deletes it. Execute clears the host's result fields, runs RunJob
 * inside a catch-all, then closes the output, removes the scratch file and makes the final
 * synchronised call. RunJob opens the CSV, writes its header and has the host build the work list
 * on its main thread; WalkWorkList splits each item and hands it to the kind's scraper. GetPage,
 * PostPage and WriteRow record failures in Host.JobResult and call Terminate, which WalkWorkList
 * checks after each item.
 */
#include "worker/uniThread.h"

#include <exception>
#include <system_error>

#include "common/CodePage.h"
#include "common/uniCommon.h"
#include "worker/RequestText.h"
#include "worker/SiteCheck.h"

TMyThread::TMyThread(TJobHost& host) : Host(host) {}

TMyThread::~TMyThread() {
  // A std::thread still joinable when destroyed calls std::terminate, so detaching covers an owner
  // that never called WaitFor.
  if (thread_.joinable()) thread_.detach();
}

void TMyThread::Start() {
  // A self-freeing thread may delete this object at any moment once it runs.
  const bool freeOnTerminate = FreeOnTerminate;
  std::thread t([this] { ThreadProc(); });
  if (freeOnTerminate) {
    t.detach();
  } else {
    thread_ = std::move(t);
  }
}

void TMyThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TMyThread::ThreadProc() {
  const bool freeOnTerminate = FreeOnTerminate;
  Execute();
  if (freeOnTerminate) delete this;
}

void TMyThread::Execute() {
  // Cleared at the start so a previous job's result, error or notices cannot show through for this
  // one.
  Host.Running = true;
  Host.JobResult = kJobResultNone;
  Host.JobError.clear();
  Host.Notices.clear();
  // Whatever happens inside the job, the scratch file goes and the host gets
  // its final call, so the window is never left locked.
  try {
    RunJob();
  } catch (const std::exception& e) {
    Host.JobResult = kJobResultFailed;
    Host.JobError = e.what();
  } catch (...) {
    Host.JobResult = kJobResultFailed;
    Host.JobError = "unknown error";
  }
  // These run after both handlers, so the output is closed and the scratch file removed whether
  // RunJob returned or threw.
  JobState.OutFile.Close();
  scratch_.Remove();
  Host.Running = false;
  Terminate();
  // WorkerFinished calls Host.btnCancelClick on the main thread; for a self-freeing object this is
  // its last use before ThreadProc deletes it.
  Synchronize(&TMyThread::WorkerFinished);
}

void TMyThread::RunJob() {
  JobState.WorkList.clear();
  JobState.SeenIds.clear();
  if (!JobState.OutFile.Open(Host.OutputPath)) {
    Host.JobResult = kJobResultOutputFailed;
    Host.JobError = std::error_code(errno, std::generic_category()).message();
    return;
  }
  const OutputKind kind = Host.CheckedOutputKind();
  Site = CurrentSiteSettings();
  // The pause comes from the site settings together with the hosts this kind of job contacts.
  PauseMs = EffectivePauseMs(Site, JobHosts(kind, Site));
  session_ = std::make_unique<THttpSession>(Site);
  if (!JobState.OutFile.WriteLine(CsvHeaderLine(kind))) {
    Host.JobResult = kJobResultOutputFailed;
    Host.JobError = std::error_code(errno, std::generic_category()).message();
    return;
  }

  std::string buildError;
  // Exceptions are caught inside the lambda and carried out as text, and an empty what() becomes
  // "unknown error" because an empty buildError means success.
  Host.Synchronize([&] {
    try {
      Host.BuildWorkList(JobState.WorkList);
    } catch (const std::exception& e) {
      buildError = e.what();
      if (buildError.empty()) buildError = "unknown error";
    } catch (...) {
      buildError = "unknown error";
    }
  });
  if (!buildError.empty()) {
    Host.JobResult = kJobResultFailed;
    Host.JobError = buildError;
    // Clearing the list makes WorkCount 0, so the progress bar is reset to an empty range and no
    // item is walked.
    JobState.WorkList.clear();
  }
  JobState.WorkCount = static_cast<int>(JobState.WorkList.size());
  Synchronize(&TMyThread::ResetProgress);
  if (buildError.empty()) WalkWorkList(kind);

  // A failed close turns any result into kJobResultOutputFailed, except an unreachable site, which
  // keeps its own result.
  if (!JobState.OutFile.Close() && Host.JobResult != kJobResultSiteUnreachable) {
    Host.JobResult = kJobResultOutputFailed;
  }
  JobState.WorkList.clear();
  JobState.SeenIds.clear();
  session_.reset();
}

void TMyThread::WalkWorkList(OutputKind kind) {
  JobState.SeenIds.clear();
  // Area-store jobs show processed against total, so both counters are set here; the other kinds
  // restart the found count.
  if (kind == OutputKind::YamatoAreaStores) {
    JobState.TotalCount = JobState.WorkCount.load();
    JobState.ProcessedCount = 0;
  } else {
    JobState.FoundCount = 0;
  }

  TStringList fields;
  for (std::size_t i = 0; i < JobState.WorkList.size(); ++i) {
    fields.clear();
    SplitText(JobState.WorkList[i], ",", fields);
    // Items whose field count does not match the kind are skipped, yet still reach the
    // cancellation check; fields {"A","B",...} give the label "AB".
    if (fields.size() == WorkItemFieldCount(kind)) {
      JobState.AreaLabel = fields[0] + fields[1];
      const std::string request = WorkItemRequest(kind, fields);
      switch (kind) {
        case OutputKind::YamatoCenters:
          Synchronize(&TMyThread::StepProgress);
          FetchYamatoCenters(request);
          break;
        case OutputKind::YamatoAreaStores:
          ++JobState.ProcessedCount;
          Synchronize(&TMyThread::StepProgress);
          Synchronize(&TMyThread::ShowItemProgress);
          FetchYamatoAreaStore(request, fields[2]);
          break;
        case OutputKind::SagawaBranches:
          JobState.CurrentCity = fields[1];
          Synchronize(&TMyThread::StepProgress);
          FetchSagawaBranches(request);
          break;
      }
    }
    // Checked after each item, so a cancel or a failure inside a scraper stops the walk before the
    // next item.
    if (Terminated()) break;
  }
}

void TMyThread::Synchronize(void (TMyThread::*method)()) {
  Host.Synchronize([this, method] { (this->*method)(); });
}

void TMyThread::ResetProgress() { Host.ResetProgressBar(JobState.WorkCount); }

void TMyThread::StepProgress() {
  const int position = Host.StepProgressBar();
  // The taskbar mirrors the bar's position and maximum only once it is ready.
  if (Host.TaskbarReady) Host.SetTaskbarProgressValue(position, Host.ProgressBarMaximum());
}

std::string ShownAreaLabel(const std::string& areaLabel) {
  constexpr std::size_t kMaxBytes = 22;
  // A 30-byte label becomes its first 22 bytes, or 21 when the 22nd would split a CP932 character,
  // plus "...".
  if (areaLabel.size() <= kMaxBytes) return areaLabel;
  return std::string(SjisLeftBytes(areaLabel, kMaxBytes)) + "...";
}

void TMyThread::ShowFoundProgress() {
  // "件 取得中 (": the blank and the parenthesis are ASCII.
  static const std::string kFound = Utf8ToCp932("件 取得中 (");
  // With 5 found, 3 processed and 10 in all the second caption reads "5件 取得中 (3/10)".
  Host.SetStatusCaptions(ShownAreaLabel(JobState.AreaLabel),
                         std::to_string(JobState.FoundCount) + kFound + std::to_string(JobState.ProcessedCount) +
                             "/" + std::to_string(JobState.TotalCount) + ")");
}

void TMyThread::ShowItemProgress() {
  // With 3 processed of 10 the caption reads "3/10件 取得中".
  static const std::string kItems = Utf8ToCp932("件 取得中");
  Host.SetStatusCaptions(ShownAreaLabel(JobState.AreaLabel),
                         std::to_string(JobState.ProcessedCount) + "/" + std::to_string(JobState.TotalCount) + kItems);
}

void TMyThread::WorkerFinished() { Host.btnCancelClick(); }

void TMyThread::WriteRow(const std::vector<std::string>& fields) {
  if (!JobState.OutFile.WriteLine(CsvLine(fields))) {
    Host.JobResult = kJobResultOutputFailed;
    Host.JobError = std::error_code(errno, std::generic_category()).message();
    Terminate();
    return;
  }
  // A site failure or a broken output decides the outcome even after rows.
  int none = kJobResultNone;
  // The exchange sets kJobResultRows only while the result is still none, so an earlier failure
  // result is kept.
  Host.JobResult.compare_exchange_strong(none, kJobResultRows);
}

bool TMyThread::GetPage(const std::string& url, TStringList& lines) {
  const std::filesystem::path scratch = ScratchFilePath();
  // terminated_ is passed so the download and its pause can stop when the job is cancelled.
  return FinishPageLoad(LoadPage([&] { return HttpGetToFile(*session_, url, scratch, &terminated_); }, scratch,
                                 PauseMs, &terminated_, lines));
}

bool TMyThread::PostPage(const std::string& body, const std::string& path, const std::string& referrer,
                         TStringList& lines) {
  const std::filesystem::path scratch = ScratchFilePath();
  return FinishPageLoad(
      LoadPage([&] { return HttpsPostToFile(*session_, body, scratch, path, referrer, &terminated_); }, scratch,
               PauseMs, &terminated_, lines));
}

bool TMyThread::FinishPageLoad(TPageLoad load) {
  // Only an unreachable site or a scratch-file failure ends the job here; any other outcome except
  // Loaded returns false without touching the result.
  if (load == TPageLoad::Unreachable) {
    Host.JobResult = kJobResultSiteUnreachable;
    Terminate();
  } else if (load == TPageLoad::FileFailed) {
    // Without its scratch file the job cannot read any page.
    Host.JobResult = kJobResultFailed;
    Host.JobError = "作業ファイル " + ScratchFilePath().string() + " に書き込めませんでした。";
    Terminate();
  }
  return load == TPageLoad::Loaded;
}
