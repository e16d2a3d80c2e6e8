#pragma once

// The files a job keeps beside its output, and what guards them:
//   centers.csv                  the output
//   centers.prev.csv             the previous whole result (ChangeReport.h)
//   centers.csv.resume           the checkpoint (JobCheckpoint.h)
//   centers.csv.log              the log and the job's claim (JobLog.h)
//   centers.csv.changes.csv      what changed since the previous result
//   centers.csv.map.html         the result on a map (MapPage.h)
// and, while one of them is written, "<its name>.<process id>-<n>.partial".
// Each is a name of its own: a side file that is the output under a second
// name, or an output named as another output's side file, would have one
// file written over by the other.

#include <filesystem>
#include <string>
#include <vector>

#include "worker/kinds/ListingKind.h"

// The side files of output, in the order above.
std::vector<std::filesystem::path> SideFilesOf(const std::filesystem::path& output);

// Why a job may not write output (UTF-8), or "": a side file of it is the
// output itself under another name (a hard link), or output's name is that
// of another output's previous result or change report
// (centers.prev.csv, centers.csv.changes.csv). Nothing is touched.
std::string SideFileRefusal(const std::filesystem::path& output);

// Removes the partial files of output's side files that a process which
// has ended left behind (killed while writing one); those of running
// processes stay.
void RemoveStalePartials(const std::filesystem::path& output);

// Removes the change report beside output, which a fresh job makes stale:
// the report of the result it replaces no longer tells of the file beside
// it. A report under its earlier name (centers.changes.csv) goes too, but
// only when it is one of kind, never a result or another file of that name.
void RemoveStaleChangeReport(const std::filesystem::path& output, ListingKind kind);
