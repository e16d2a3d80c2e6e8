#include "worker/output/CsvRowSink.h"

#include <map>

#include "common/CodePage.h"
#include "worker/kinds/ListingKinds.h"

namespace {

constexpr const char* kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool TCsvRowSink::Create(const std::filesystem::path& path) {
  if (!file_.Open(path)) return false;
  const std::string& header = CsvHeaderLine(kind_);
  return file_.WriteLine(utf8_ ? kUtf8ByteOrderMark + Cp932ToUtf8(header) : header);
}

bool TCsvRowSink::WriteRow(const std::vector<std::string>& fields) {
  const std::string line = CsvLine(fields);
  return file_.WriteLine(utf8_ ? Cp932ToUtf8(line) : line);
}

const std::string& CsvHeaderLine(ListingKind kind) {
  static const std::map<ListingKind, std::string> lines = [] {
    std::map<ListingKind, std::string> made;
    for (const TListingKindInfo& listing : ListingKinds()) {
      std::vector<std::string> columns;
      for (const char* column : listing.ColumnsUtf8) columns.push_back(Utf8ToCp932(column));
      made[listing.Kind] = CsvLine(columns);
    }
    return made;
  }();
  return lines.at(kind);
}
