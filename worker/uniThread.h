#pragma once

// The worker thread of a fetch job: it opens the CSV file, has the host build
// the work list, hands each work item to the scraper of the job's kind and
// makes one final call into the host when the job has ended, whatever the
// outcome.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/HttpFetch.h"
#include "common/PageLoader.h"
#include "common/ScratchFile.h"
#include "common/SiteSettings.h"
#include "worker/JobHost.h"
#include "worker/JobState.h"
#include "worker/OutputKind.h"

class TMyThread {
 public:
  // The thread is created suspended; Start() runs it.
  explicit TMyThread(TJobHost& host);
  virtual ~TMyThread();
  TMyThread(const TMyThread&) = delete;
  TMyThread& operator=(const TMyThread&) = delete;

  // When set before Start(), the object deletes itself once Execute has
  // returned (after the final call); nobody may touch it after that call.
  bool FreeOnTerminate = false;

  // Runs Execute on a new thread.
  void Start();
  // Asks the worker to stop at its next safe point.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits for the thread to end; only for a thread that does not free itself.
  void WaitFor();

  // "lat,lon" in world-datum degrees for a Tokyo-datum position given as
  // whole milliseconds of arc; "" when either is not above 0.
  static std::string ConvertToWorldDatum(const std::string& lat, const std::string& lon);

 protected:
  // The thread's body: RunJob, removal of the scratch file, the final call.
  virtual void Execute();
  void RunJob();

  // The synchronised calls (run on the host's main thread).
  void ResetProgress();
  void StepProgress();
  void ShowFoundProgress();
  void ShowItemProgress();
  void WorkerFinished();
  void Synchronize(void (TMyThread::*method)());

  // The scrapers, one per kind.
  virtual void FetchYamatoCenters(const std::string& request);
  virtual void FetchYamatoAreaStore(const std::string& query, const std::string& localName);
  virtual void FetchSagawaBranches(const std::string& body);

  // Parcel centers: one detail page gives one row.
  void FetchYamatoCenterDetail(const std::string& id);
  // The column of the first detail-table label equal to label (ASCII case
  // ignored), -1 when none is.
  static int YamatoCenterColumn(const std::string& label);
  // The value of the label on line labelLine for column, from the lines
  // after it; for the address also the postal code.
  std::string CollectCenterValue(const TStringList& lines, std::size_t labelLine, int column,
                                 std::string& postalCode);

  // Area stores: one page of a locality's chain; the last page gives the row.
  void VisitAreaStorePage(const std::string& query, const std::string& localName, int depth);

  // Sagawa branches: one detail page gives one row.
  void FetchSagawaBranchDetail(const std::string& id);
  std::string CollectBranchValue(const TStringList& lines, std::size_t labelLine, int column,
                                 std::string& postalCode);

  // Downloads a page into the scratch file and reads its lines, with the
  // pause after each download and one retry after a transport failure.
  // False when the page did not arrive: the job was cancelled, or the site
  // cannot be reached, which ends the job (kJobResultSiteUnreachable).
  virtual bool GetPage(const std::string& url, TStringList& lines);
  // The same for the branch search: a POST of body to https://SagawaHost + path.
  virtual bool PostPage(const std::string& body, const std::string& path, const std::string& referrer,
                        TStringList& lines);

  // Appends one CSV row to the job's file and records that a row was
  // written; a failed write ends the job (kJobResultOutputFailed).
  void WriteRow(const std::vector<std::string>& fields);

  // The job's own scratch file: made at its first download, removed when
  // the job ends.
  const std::filesystem::path& ScratchFilePath() { return scratch_.Path(); }

  TJobHost& Host;
  // The installation's site settings, read when the job starts.
  TSiteSettings Site;
  // The pause after each download: Site.PauseMs, raised for real sites.
  int PauseMs = kMinPauseMs;

 private:
  bool FinishPageLoad(TPageLoad load);
  void ThreadProc();
  void WalkWorkList(OutputKind kind);

  std::atomic<bool> terminated_{false};
  TScratchFile scratch_{ScratchFolder()};
  std::thread thread_;
  // The job's downloads: its connections and cookies, for this job only.
  std::unique_ptr<THttpSession> session_;
};

// The label shown for a work item: AreaLabel cut to 22 bytes (one byte fewer
// rather than half a character) followed by "..." when it is longer.
std::string ShownAreaLabel(const std::string& areaLabel);
