#pragma once

// The file formats a job writes its rows in, chosen per job. Csv is the
// default and the one the design fixes byte for byte.

#include <filesystem>
#include <string_view>
#include <vector>

enum class TOutputFormat : int {
  Csv = 0,      // CP932, CR LF, no byte-order mark
  CsvUtf8 = 1,  // UTF-8 with a byte-order mark (so Excel reads it as UTF-8), CR LF
  GeoJson = 2,  // an RFC 7946 FeatureCollection, one Point per row
};

struct TOutputFormatInfo {
  TOutputFormat Format;
  const char* CliName;     // --format NAME: "csv-utf8"
  const char* Extension;   // ".csv"
  const char* FilterUtf8;  // the save dialog's file type: "CSVファイル (*.csv)"
  const char* TypeUtf8;    // what the user calls such a file: "CSVファイル"
};

// Every format, in TOutputFormat order: the save dialog lists them so, the
// first being its default.
const std::vector<TOutputFormatInfo>& OutputFormats();

// The row of format.
const TOutputFormatInfo& FormatInfo(TOutputFormat format);

// The format whose command-line name is name, or null.
const TOutputFormatInfo* OutputFormatByCliName(std::string_view name);

// path with the format's extension appended unless the file name already
// ends in it in any letter case: data → data.geojson, data.GeoJSON stays,
// data.csv → data.csv.geojson.
std::filesystem::path WithFormatExtension(const std::filesystem::path& path, TOutputFormat format);

// path with the format's extension in place of another format's: as
// WithFormatExtension, but data.csv → data.geojson and data.geojson →
// data.csv (the save dialog's file type decides); data.txt → data.txt.csv.
std::filesystem::path WithChosenTypeExtension(const std::filesystem::path& path, TOutputFormat format);
