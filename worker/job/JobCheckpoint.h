#pragma once

// Where a job stands, kept beside its CSV file as <file>.resume so that a
// job that was interrupted (stopped, its site gone, the program killed, the
// power cut) can go on from the work item after the last completed one and
// still write the file an uninterrupted run writes. It is replaced, in one
// step, after each completed work item, and removed when the job completes.
//
// The file is text, one "key value" line each:
//   minaseru-resume 2
//   kind 2                  the listing kind (ListingKind)
//   format 2                the output format (TOutputFormat; absent: 0, CSV)
//   worklist 89ab...        digest of the work items
//   site 01cd...            digest of the settings that shape the requests
//   next 1234               index of the first work item not completed
//   csvbytes 567890         length of the output file at that point (for
//                           GeoJSON without the closing "]}")
//   rows 321                rows in it
//   found 40                the found counter of the status labels
//   contents 0123...        digest of those first csvbytes bytes
//   seen 3031413030         one line per parcel-center ID written (hex bytes)
//   check 4567...           digest of every line above, so that an edited
//                           checkpoint is never believed
// Every key but format and seen must be there. A checkpoint of the first
// version ("minaseru-resume 1") has no check line and is still read.
//
// A job writes its first checkpoint (next 0, csvbytes 0) before it creates
// its file, so that the file is never without one until the job has ended
// whole: going on from it starts the file afresh.
//
// It is written under a new name of its own and then renamed over the old
// one, never through a link, and read only as a regular file of at most
// kMaxCheckpointBytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "areadb/WorkItem.h"
#include "common/SiteSettings.h"
#include "worker/kinds/ListingKind.h"
#include "worker/output/OutputFormat.h"

struct TJobCheckpoint {
  ListingKind Kind = ListingKind::YamatoCenters;
  TOutputFormat Format = TOutputFormat::Csv;
  std::string WorkListDigest;
  std::string SiteDigest;
  std::size_t NextItem = 0;
  std::uint64_t CsvBytes = 0;
  std::uint64_t Rows = 0;
  int Found = 0;
  std::string ContentDigest;         // of the file's first CsvBytes bytes
  std::vector<std::string> SeenIds;  // CP932
};

// <csv>.resume.
std::filesystem::path CheckpointPath(const std::filesystem::path& csv);

// A digest of the work items (their order and every field).
std::string WorkListDigest(const std::vector<TWorkItem>& items);

// A digest of what of the settings goes into the kind's requests: its hosts.
std::string SiteDigest(ListingKind kind, const TSiteSettings& site);

// Writes checkpoint as path, replacing an older one in one step and through
// to the disk; false (with the system's reason in error, when given) when
// it cannot be written.
bool WriteCheckpoint(const std::filesystem::path& path, const TJobCheckpoint& checkpoint,
                     std::error_code* error = nullptr);

// The largest checkpoint read: far beyond the IDs of every parcel center
// of the country.
inline constexpr std::uint64_t kMaxCheckpointBytes = 4 * 1024 * 1024;

// The checkpoint of a job that has begun but finished no work item yet.
TJobCheckpoint BegunCheckpoint(ListingKind kind, TOutputFormat format, const std::vector<TWorkItem>& items,
                               const TSiteSettings& site);

// Reads the checkpoint at path; false (with the reason, UTF-8) when it is
// not one: no regular file (a folder, a pipe, a link), larger than
// kMaxCheckpointBytes, a key missing, a value or its check digest not
// matching.
bool ReadCheckpoint(const std::filesystem::path& path, TJobCheckpoint& checkpoint, std::string& why);

// Whether the checkpoint belongs to a job of kind with these items and
// settings whose CSV (csv) still holds what it recorded: at least CsvBytes
// bytes, those with the recorded digest, ending after a complete row, and
// no symbolic link; why (UTF-8) when not. Nothing is changed.
bool CheckpointFits(const TJobCheckpoint& checkpoint, ListingKind kind, const std::vector<TWorkItem>& items,
                    const TSiteSettings& site, const std::filesystem::path& csv, std::string& why);

// The file's part of that: whether file (no symbolic link) still holds
// the first CsvBytes bytes the checkpoint records, with its rows, ending
// after a complete row, and the seen IDs are those rows' (ListingKinds.h,
// OncePerJobColumn); why (UTF-8) when not. A checkpoint of no finished item
// fits any file, which the job then starts afresh.
bool FileFitsCheckpoint(const TJobCheckpoint& checkpoint, const std::filesystem::path& file, std::string& why);

// The same for a job that writes format: a file begun in another format is
// never gone on with.
bool CheckpointFits(const TJobCheckpoint& checkpoint, ListingKind kind, TOutputFormat format,
                    const std::vector<TWorkItem>& items, const TSiteSettings& site, const std::filesystem::path& file,
                    std::string& why);
