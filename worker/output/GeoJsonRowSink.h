#pragma once

// The GeoJSON format (RFC 7946): one FeatureCollection, one Feature per row
// with a Point at the row's world-datum longitude and latitude (in that
// order), or a null geometry when the row has none; its properties are the
// row's fields under the header's column names, in UTF-8. A foreign member
// "columns" lists the column names in header order, so that a collection
// without features still tells its kind.
//
//   {"type":"FeatureCollection","columns":["ID",...],"features":[
//   {"type":"Feature","geometry":{"type":"Point","coordinates":[139.7,35.6]},"properties":{"ID":"01A001",...}},
//   {"type":"Feature","geometry":null,"properties":{...}}
//   ]}
//
// The closing "]}" is written after every row and written over by the
// next, so the file is valid whenever a row is done; Size() is the length
// before it, where a resumed job cuts the file and writes it anew. A row
// that cannot be written whole (a full disk) is cut off again and the
// closing written after the last row, so the file stays valid.

#include <cstdio>
#include <string>

#include "common/ContentDigest.h"
#include "worker/output/RowSink.h"

// The point of a row of kind, as the GeoJSON file places it: true, with
// the world-datum latitude and longitude, when both fields hold finite
// numbers within ±90 and ±180; false for a kind without coordinates.
bool RowPoint(ListingKind kind, const std::vector<std::string>& fields, double& latitude, double& longitude);

class TGeoJsonRowSink : public TRowSink {
 public:
  explicit TGeoJsonRowSink(ListingKind kind);
  ~TGeoJsonRowSink() override;
  TGeoJsonRowSink(const TGeoJsonRowSink&) = delete;
  TGeoJsonRowSink& operator=(const TGeoJsonRowSink&) = delete;

  bool Create(const std::filesystem::path& path) override;
  bool Resume(const std::filesystem::path& path, std::uint64_t bytes, const std::string& contentDigest) override;
  bool WriteRow(const std::vector<std::string>& fields) override;
  std::uint64_t Size() const override { return bytes_; }
  std::string ContentDigest() const override { return digest_.Hex(); }
  bool Sync() override;
  bool Close() override;

  // The file's text before the first feature.
  static std::string Opening(ListingKind kind);

 private:
  // Writes text at the end of the last row, then the closing trailer; on a
  // failure the file is cut back to its last row and closed again.
  bool WriteAtEnd(const std::string& text);

  ListingKind kind_;
  std::FILE* file_ = nullptr;
  std::uint64_t bytes_ = 0;
  TContentDigest digest_;
  bool anyFeature_ = false;
};
