/*
 * Writes one listing kind's CSV: Create opens the file and writes the kind's header, and WriteRow
 * appends rows, converting CP932 to UTF-8 when utf8_ is set.
 */
#include "worker/CsvRowSink.h"

#include "common/CodePage.h"
#include "worker/ListingKinds.h"

namespace {

constexpr const char* kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool TCsvRowSink::Create(const std::filesystem::path& path) {
  if (!file_.Open(path)) return false;
  const std::string& header = CsvHeaderLine(kind_);
  // In UTF-8 mode the byte order mark goes only before the header, at the file's start.
  return file_.WriteLine(utf8_ ? kUtf8ByteOrderMark + Cp932ToUtf8(header) : header);
}

bool TCsvRowSink::WriteRow(const std::vector<std::string>& fields) {
  const std::string line = CsvLine(fields);
  return file_.WriteLine(utf8_ ? Cp932ToUtf8(line) : line);
}
