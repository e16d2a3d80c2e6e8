#pragma once

// The CSV formats: the kind's header and one line per row, CR LF, either
// as CP932 bytes (TOutputFormat::Csv) or as UTF-8 after a byte-order mark
// (TOutputFormat::CsvUtf8).

#include <string>

#include "worker/output/CsvFile.h"
#include "worker/output/RowSink.h"

class TCsvRowSink : public TRowSink {
 public:
  TCsvRowSink(ListingKind kind, bool utf8) : kind_(kind), utf8_(utf8) {}

  bool Create(const std::filesystem::path& path) override;
  bool Resume(const std::filesystem::path& path, std::uint64_t bytes, const std::string& contentDigest) override {
    return file_.OpenAt(path, bytes, contentDigest);
  }
  bool WriteRow(const std::vector<std::string>& fields) override;
  std::uint64_t Size() const override { return file_.Size(); }
  std::string ContentDigest() const override { return file_.ContentDigest(); }
  bool Sync() override { return file_.Sync(); }
  bool Close() override { return file_.Close(); }

 private:
  ListingKind kind_;
  bool utf8_;
  TCsvFile file_;
};

// The header line of the kind (CP932, without the line break).
const std::string& CsvHeaderLine(ListingKind kind);
