#include "worker/output/RowSink.h"

#include "worker/output/CsvRowSink.h"
#include "worker/output/GeoJsonRowSink.h"

std::unique_ptr<TRowSink> MakeRowSink(TOutputFormat format, ListingKind kind) {
  switch (format) {
    case TOutputFormat::CsvUtf8:
      return std::make_unique<TCsvRowSink>(kind, true);
    case TOutputFormat::GeoJson:
      return std::make_unique<TGeoJsonRowSink>(kind);
    case TOutputFormat::Csv:
      break;
  }
  return std::make_unique<TCsvRowSink>(kind, false);
}
