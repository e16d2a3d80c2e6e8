#include "worker/RowSink.h"

#include "worker/CsvRowSink.h"
#include "worker/GeoJsonRowSink.h"

std::unique_ptr<TRowSink> MakeRowSink(TOutputFormat format, OutputKind kind) {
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
