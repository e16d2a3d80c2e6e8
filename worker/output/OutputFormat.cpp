#include "worker/output/OutputFormat.h"

#include "common/PathText.h"

const std::vector<TOutputFormatInfo>& OutputFormats() {
  static const std::vector<TOutputFormatInfo> formats = {
      {TOutputFormat::Csv, "csv", ".csv", "CSVファイル (*.csv)", "CSVファイル"},
      {TOutputFormat::CsvUtf8, "csv-utf8", ".csv", "CSVファイル UTF-8 (*.csv)", "CSVファイル"},
      {TOutputFormat::GeoJson, "geojson", ".geojson", "GeoJSONファイル (*.geojson)", "GeoJSONファイル"},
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

namespace {

// Whether the file name of path ends in extension (ASCII), in any letter case.
bool EndsInExtension(const std::filesystem::path& path, std::string_view extension) {
  const std::string name = PathToUtf8(path.filename());
  if (name.size() < extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    // The extensions are ASCII; a byte of a UTF-8 character never matches.
    const char c = name[name.size() - extension.size() + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c) != extension[i]) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path WithFormatExtension(const std::filesystem::path& path, TOutputFormat format) {
  const std::string_view extension = FormatInfo(format).Extension;
  if (EndsInExtension(path, extension)) return path;
  std::filesystem::path withExtension = path;
  withExtension += std::string(extension);
  return withExtension;
}

std::filesystem::path WithChosenTypeExtension(const std::filesystem::path& path, TOutputFormat format) {
  if (EndsInExtension(path, FormatInfo(format).Extension)) return path;
  for (const TOutputFormatInfo& other : OutputFormats()) {
    const std::string_view extension = other.Extension;
    // A name that is only the extension keeps it as its name.
    if (EndsInExtension(path, extension) && PathToUtf8(path.filename()).size() > extension.size()) {
      std::filesystem::path replaced = path;
      replaced.replace_extension(FormatInfo(format).Extension);
      return replaced;
    }
  }
  return WithFormatExtension(path, format);
}
