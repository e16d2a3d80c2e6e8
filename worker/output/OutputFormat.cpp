#include "worker/output/OutputFormat.h"

#include "common/PathText.h"

const std::vector<TOutputFormatInfo>& OutputFormats() {
  static const std::vector<TOutputFormatInfo> formats = {
      {TOutputFormat::Csv, "csv", ".csv", "CSVファイル (*.csv)"},
      {TOutputFormat::CsvUtf8, "csv-utf8", ".csv", "CSVファイル UTF-8 (*.csv)"},
      {TOutputFormat::GeoJson, "geojson", ".geojson", "GeoJSONファイル (*.geojson)"},
  };
  return formats;
}

const TOutputFormatInfo& FormatInfo(TOutputFormat format) {
  return OutputFormats().at(static_cast<std::size_t>(format));
}

const TOutputFormatInfo* OutputFormatByCliName(std::string_view name) {
  for (const TOutputFormatInfo& info : OutputFormats()) {
    if (name == info.CliName) return &info;
  }
  return nullptr;
}

std::filesystem::path WithFormatExtension(const std::filesystem::path& path, TOutputFormat format) {
  const std::string extension = FormatInfo(format).Extension;
  const std::string name = PathToUtf8(path.filename());
  bool has = name.size() >= extension.size();
  for (std::size_t i = 0; has && i < extension.size(); ++i) {
    // The extensions are ASCII; a byte of a UTF-8 character never matches.
    const char c = name[name.size() - extension.size() + i];
    has = (c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c) == extension[i];
  }
  if (has) return path;
  std::filesystem::path withExtension = path;
  withExtension += extension;
  return withExtension;
}
