#pragma once

// Where a job's rows go: one file in one output format, opened without
// following a link at its name. The job writes the rows; the sink writes
// what comes before, between and after them, and says how long the file is
// at the end of the last row and a digest of those bytes, so that a job that
// goes on after an interruption (JobCheckpoint.h) can check the file and cut
// it back there.
//
//   auto sink = MakeRowSink(TOutputFormat::GeoJson, ListingKind::SagawaBranches);
//   sink->Create(path);            // or sink->Resume(path, checkpoint.CsvBytes, checkpoint.ContentDigest)
//   sink->WriteRow(fields);        // CP932 fields in the kind's column order
//   checkpoint.CsvBytes = sink->Size();

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "worker/kinds/ListingKind.h"
#include "worker/output/OutputFormat.h"

class TRowSink {
 public:
  virtual ~TRowSink() = default;

  // Creates or empties the file and writes what precedes the first row (the
  // header); false when it cannot be written.
  virtual bool Create(const std::filesystem::path& path) = 0;
  // Opens the file to go on after its first bytes (a Size() of an earlier
  // run), cutting off what follows them, when those bytes still have the
  // ContentDigest() of that run; false, the file untouched, when it is
  // shorter, holds other bytes, is a link, or cannot be written.
  virtual bool Resume(const std::filesystem::path& path, std::uint64_t bytes, const std::string& contentDigest) = 0;
  // Writes one row, the file complete and valid after it; false when the
  // write failed, the file then cut back to its last complete row.
  virtual bool WriteRow(const std::vector<std::string>& fields) = 0;
  // The file's length up to the end of the last row.
  virtual std::uint64_t Size() const = 0;
  // The digest of the file's first Size() bytes (common/ContentDigest.h).
  virtual std::string ContentDigest() const = 0;
  // Writes what was written through to the disk; false when that failed.
  virtual bool Sync() = 0;
  // Closes the file; false when the last data could not be written.
  virtual bool Close() = 0;
};

// The sink of format for rows of kind.
std::unique_ptr<TRowSink> MakeRowSink(TOutputFormat format, ListingKind kind);
