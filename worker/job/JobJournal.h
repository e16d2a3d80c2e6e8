#pragma once

// What a job keeps beside its file as it walks its work list, so that an
// interrupted job can go on and the user can read what happened:
//   <file>.resume  the checkpoint (JobCheckpoint.h), written before the
//                  file is created, replaced after each finished work item
//                  once the rows are on the disk, and removed only when the
//                  job has ended whole;
//   <file>.log     the log (JobLog.h): what the job fetches from where, one
//                  line per work item, the notices and failed pages, the
//                  result.
//
//   TJobJournal journal(request, sink);
//   journal.Begin(why);            // before the file is created
//   journal.ItemStarted(i, rows);  ...  journal.ItemFinished(i, position);
//   journal.Stopped(i);            // or, at the end:
//   journal.Ended(outcome, completed);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "worker/events/JobEvents.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobLog.h"
#include "worker/job/JobRequest.h"
#include "worker/output/RowSink.h"

// Where a job stands after a work item, as its checkpoint records it.
struct TJobPosition {
  std::uint64_t Rows = 0;            // rows in the file
  int Found = 0;                     // the status labels' found counter
  std::vector<std::string> SeenIds;  // parcel-center IDs written (CP932)
};

class TJobJournal {
 public:
  // Begins the log (claimed by the job), anew or (resuming) adding to the
  // run it continues, and writes its first lines. rows is the job's file,
  // for its length and digest.
  TJobJournal(const TJobRequest& request, TRowSink& rows, TJobLog& log);
  TJobJournal(const TJobJournal&) = delete;
  TJobJournal& operator=(const TJobJournal&) = delete;

  // Tells the user something once (a log or checkpoint that cannot be
  // written); set by the job.
  std::function<void(const std::string& textUtf8)> Notice;

  // A line in the log (UTF-8): a notice, a page that did not arrive. The
  // first line that cannot be written is told through Notice, once.
  void Line(const std::string& textUtf8);

  // Records that a job which has finished no work item yet has begun, in
  // place of an earlier run's checkpoint, before its file is created: a
  // file beside it is unfinished, whatever ends the job. False (with why,
  // UTF-8) when it cannot be written; the job must not begin then.
  bool Begin(std::string& why);
  // Takes back what Begin wrote, for a job that could not create its file.
  void Unbegin();

  // Work item index begins; rows is the number of rows written so far.
  void ItemStarted(std::size_t index, std::uint64_t rows);
  // Work item index is done: its line in the log, then its rows through to
  // the disk and the checkpoint that counts them.
  void ItemFinished(std::size_t index, const TJobPosition& position);
  // The job stopped inside work item index, which a resumed run reads again.
  void Stopped(std::size_t index);
  // The job has read every work item and its file is closed whole (with
  // rows or without): the checkpoint goes, before anything else is done,
  // so that a kill from here on leaves a finished result.
  void Whole();
  // The job's end: the log's last line says how it ended.
  void Ended(const TJobOutcome& outcome, bool completed);
  // The checkpoint beside the file records one or more finished work items.
  bool RecordsFinishedItems() const { return recordedNext_ > 0; }

 private:
  // What the log says of a work item: its place in the list and its area.
  std::string ItemName(std::size_t index) const;

  const TJobRequest& request_;
  TRowSink& rows_;
  TJobLog& log_;
  TJobCheckpoint checkpoint_;
  std::uint64_t rowsAtItemStart_ = 0;
  // The next item of the checkpoint on the disk.
  std::size_t recordedNext_ = 0;
  bool logFailureTold_ = false;
  bool checkpointFailureTold_ = false;
};
