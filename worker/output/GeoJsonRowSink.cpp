#include "worker/output/GeoJsonRowSink.h"

#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/CodePage.h"
#include "common/ProcessFiles.h"
#include "worker/kinds/ListingKinds.h"

namespace {

using TJson = nlohmann::ordered_json;

constexpr const char* kLatitudeColumn = "緯度（世界測地系）";
constexpr const char* kLongitudeColumn = "経度（世界測地系）";
constexpr const char* kClosing = "\n]}\n";

std::size_t ColumnIndex(ListingKind kind, const char* nameUtf8) {
  const std::vector<const char*>& columns = Listing(kind).ColumnsUtf8;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (std::string_view(columns[i]) == nameUtf8) return i;
  }
  return std::string::npos;
}

// The degrees in a field, when it holds a finite JSON number within limit.
bool ParseDegrees(const std::string& text, double limit, double& degrees) {
  // nlohmann's number reader does not depend on the process locale.
  const TJson number = TJson::parse(text, nullptr, false);
  if (!number.is_number()) return false;
  degrees = number.get<double>();
  return std::isfinite(degrees) && std::fabs(degrees) <= limit;
}

std::string Dump(const TJson& json) { return json.dump(-1, ' ', false, TJson::error_handler_t::replace); }

// Where each kind keeps its coordinates (npos: it has none), in ListingKind order.
struct TPointColumns {
  std::size_t Latitude;
  std::size_t Longitude;
};
const TPointColumns& PointColumns(ListingKind kind) {
  static const std::vector<TPointColumns> columns = [] {
    std::vector<TPointColumns> all;
    for (const TListingKindInfo& info : ListingKinds()) {
      all.push_back({ColumnIndex(info.Kind, kLatitudeColumn), ColumnIndex(info.Kind, kLongitudeColumn)});
    }
    return all;
  }();
  return columns.at(static_cast<std::size_t>(kind));
}

}  // namespace

bool RowPoint(ListingKind kind, const std::vector<std::string>& fields, double& latitude, double& longitude) {
  const TPointColumns& at = PointColumns(kind);
  return at.Latitude < fields.size() && at.Longitude < fields.size() &&
         ParseDegrees(fields[at.Latitude], 90, latitude) && ParseDegrees(fields[at.Longitude], 180, longitude);
}

TGeoJsonRowSink::TGeoJsonRowSink(ListingKind kind) : kind_(kind) {}

TGeoJsonRowSink::~TGeoJsonRowSink() { Close(); }

std::string TGeoJsonRowSink::Opening(ListingKind kind) {
  TJson columns = TJson::array();
  for (const char* column : Listing(kind).ColumnsUtf8) columns.push_back(column);
  return R"({"type":"FeatureCollection","columns":)" + Dump(columns) + R"(,"features":[)";
}

bool TGeoJsonRowSink::Create(const std::filesystem::path& path) {
  Close();
  file_ = OpenFileNoFollow(path, TOpenMode::CreateOrEmpty);
  bytes_ = 0;
  digest_ = TContentDigest{};
  anyFeature_ = false;
  return file_ != nullptr && WriteAtEnd(Opening(kind_));
}

bool TGeoJsonRowSink::Resume(const std::filesystem::path& path, std::uint64_t bytes, const std::string& contentDigest) {
  Close();
  const std::uint64_t opening = Opening(kind_).size();
  if (bytes < opening) return false;
  std::FILE* file = OpenFileNoFollow(path, TOpenMode::Existing);
  if (file == nullptr) return false;
  TContentDigest digest;
  if (!DigestFileStart(file, bytes, digest) || digest.Hex() != contentDigest || !TruncateFile(file, bytes)) {
    std::fclose(file);
    return false;
  }
  file_ = file;
  bytes_ = bytes;
  digest_ = digest;
  anyFeature_ = bytes > opening;
  return WriteAtEnd("");
}

bool TGeoJsonRowSink::WriteRow(const std::vector<std::string>& fields) {
  const std::vector<const char*>& columns = Listing(kind_).ColumnsUtf8;
  TJson properties = TJson::object();
  for (std::size_t i = 0; i < columns.size() && i < fields.size(); ++i) {
    properties[columns[i]] = Cp932ToUtf8(fields[i]);
  }
  TJson geometry = nullptr;
  double latitude = 0;
  double longitude = 0;
  if (RowPoint(kind_, fields, latitude, longitude)) {
    geometry = {{"type", "Point"}, {"coordinates", {longitude, latitude}}};
  }
  const TJson feature = {{"type", "Feature"}, {"geometry", geometry}, {"properties", properties}};
  const bool written = WriteAtEnd((anyFeature_ ? ",\n" : "\n") + Dump(feature));
  anyFeature_ = anyFeature_ || written;
  return written;
}

bool TGeoJsonRowSink::WriteAtEnd(const std::string& text) {
  if (file_ == nullptr || !SeekFile(file_, bytes_)) return false;
  const std::string closing = kClosing;
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                       std::fwrite(closing.data(), 1, closing.size(), file_) == closing.size() &&
                       std::fflush(file_) == 0;
  if (!written) {
    // The cut frees what the row took, so the closing fits after the last row.
    if (TruncateFile(file_, bytes_)) {
      std::fwrite(closing.data(), 1, closing.size(), file_);
      std::fflush(file_);
    }
    return false;
  }
  bytes_ += text.size();
  digest_.Add(text);
  return true;
}

bool TGeoJsonRowSink::Sync() { return file_ != nullptr && SyncToDisk(file_); }

bool TGeoJsonRowSink::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}
