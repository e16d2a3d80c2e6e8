#include "worker/results/ResultFile.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "common/CodePage.h"
#include "common/PathText.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/CsvFile.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Whether record ends inside a quoted field, so that the next line belongs
// to it.
bool OpenQuote(const std::string& record) {
  bool inside = false;
  for (char c : record) {
    if (c == '"') inside = !inside;
  }
  return inside;
}

// Reads the next CSV record (which may span lines) without its CR LF.
bool NextRecord(std::istream& in, std::string& record) {
  if (!std::getline(in, record)) return false;
  std::string more;
  while (OpenQuote(record) && std::getline(in, more)) record += "\n" + more;
  if (!record.empty() && record.back() == '\r') record.pop_back();
  return true;
}

// The kind whose header columns (CP932) are exactly columns.
std::optional<ListingKind> KindOfColumns(const std::vector<std::string>& columns) {
  for (const TListingKindInfo& kind : ListingKinds()) {
    if (kind.ColumnsUtf8.size() != columns.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < columns.size(); ++i) same = Utf8ToCp932(kind.ColumnsUtf8[i]) == columns[i];
    if (same) return kind.Kind;
  }
  return std::nullopt;
}

std::string NotOurs(const std::filesystem::path& path) {
  return PathToUtf8(path) +
         " は取得結果のファイルではありません（見出しが宅急便センター・エリア別直営店・営業所のどれとも違います）。";
}

// A file read a large piece at a time as a RapidJSON input stream: the
// memory of one piece for reading a header.
class TFileStream {
 public:
  using Ch = char;

  explicit TFileStream(std::istream& in) : in_(in) { Fill(); }

  Ch Peek() const { return at_ < size_ ? piece_[at_] : '\0'; }
  Ch Take() {
    if (at_ == size_) return '\0';
    const Ch c = piece_[at_];
    ++taken_;
    if (++at_ == size_) Fill();
    return c;
  }
  std::size_t Tell() const { return taken_; }

  // Never written to.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  void Fill() {
    in_.read(piece_.data(), static_cast<std::streamsize>(piece_.size()));
    size_ = static_cast<std::size_t>(in_.gcount());
    at_ = 0;
  }

  std::istream& in_;
  std::array<char, 1 << 16> piece_{};
  std::size_t size_ = 0;
  std::size_t at_ = 0;
  std::size_t taken_ = 0;
};

// Walks a GeoJSON FeatureCollection as RapidJSON's SAX reader reports it,
// without building the document: the "columns" member and each feature's
// properties. Names are matched as UTF-8; values become CP932.
//
//   depth 1  {"type":"FeatureCollection", "columns":[...], "features":[
//   depth 3    {"type":"Feature", "geometry":..., "properties":{   depth 4
//                 "ID":"01A001", ...}}, ...]}
class TGeoJsonWalk {
 public:
  // With only the header wanted, the walk stops once it has the columns.
  explicit TGeoJsonWalk(bool headerOnly) : headerOnly_(headerOnly) {}

  std::vector<std::string> Columns;  // UTF-8
  bool HasColumns = false;
  bool IsCollection = false;
  std::function<void(std::vector<std::string>&)> Row;
  bool BadUtf8 = false;  // the walk stopped at a string that is not UTF-8

  // The reader's whole handler; with kParseNumbersAsStringsFlag numbers
  // come only to RawNumber, as written.
  bool Null() { return Scalar(""); }
  bool Bool(bool value) { return Scalar(value ? "true" : "false"); }
  bool Int(int value) { return Scalar(std::to_string(value)); }
  bool Uint(unsigned value) { return Scalar(std::to_string(value)); }
  bool Int64(std::int64_t value) { return Scalar(std::to_string(value)); }
  bool Uint64(std::uint64_t value) { return Scalar(std::to_string(value)); }
  bool Double(double value) { return Scalar(std::to_string(value)); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return Scalar({text, length}); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    if (stack_.size() == 1 && key_ == "type") IsCollection = value == "FeatureCollection";
    return Scalar(value);
  }

  bool StartObject() { return Open(true); }
  bool StartArray() { return Open(false); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    // A property's name is matched to its column here, so that it need not
    // be kept; properties usually come in the columns' order.
    if (Top() == TRole::Properties && HasColumns) {
      column_ = column_ + 1 < Columns.size() && Columns[column_ + 1] == key ? column_ + 1 : ColumnOf(key);
      // A name equal to a column is well-formed, as the columns are.
      if (column_ == kNoColumn && !IsWellFormedUtf8(key)) return NotUtf8();
    } else {
      if (!IsWellFormedUtf8(key)) return NotUtf8();
      key_ = key;
    }
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    const bool columnsDone = Top() == TRole::Columns;
    stack_.pop_back();
    if (columnsDone) HasColumns = true;
    return !(columnsDone && headerOnly_);
  }
  bool EndObject(rapidjson::SizeType) {
    const TRole role = Top();
    stack_.pop_back();
    if (role == TRole::Properties && !HasColumns) {
      // No "columns" member: the first feature's property names stand for it.
      Columns = std::move(names_);
      HasColumns = true;
      if (headerOnly_) return false;
      fields_ = std::move(values_);
      names_.clear();
      values_.clear();
    }
    if (role == TRole::Feature && Row) Row(fields_);
    return true;
  }

 private:
  static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

  enum class TRole { Other, Root, Columns, Features, Feature, Properties };

  TRole Top() const { return stack_.empty() ? TRole::Other : stack_.back(); }

  // What an object or array is, from where it stands; the walk looks at
  // nothing else.
  bool Open(bool object) {
    const TRole parent = Top();
    TRole role = TRole::Other;
    if (stack_.empty()) {
      role = TRole::Root;
    } else if (parent == TRole::Root && !object) {
      role = key_ == "columns" ? TRole::Columns : key_ == "features" ? TRole::Features : TRole::Other;
    } else if (parent == TRole::Features && object) {
      role = TRole::Feature;
    } else if (parent == TRole::Feature && object && key_ == "properties") {
      role = TRole::Properties;
    }
    if (role == TRole::Root && !object) role = TRole::Other;
    stack_.push_back(role);
    if (role == TRole::Feature) {
      // Missing properties stay empty; the strings keep their room for the
      // next feature unless the row was moved away.
      fields_.resize(Columns.size());
      for (std::string& field : fields_) field.clear();
    }
    if (role == TRole::Properties) column_ = kNoColumn;
    return true;
  }

  std::size_t ColumnOf(std::string_view name) const {
    for (std::size_t c = 0; c < Columns.size(); ++c) {
      if (Columns[c] == name) return c;
    }
    return kNoColumn;
  }

  // Every string is checked as UTF-8 here rather than by the reader, whose
  // own check doubles its time: values in their conversion, which finds
  // ill-formed text anyway.
  bool Scalar(std::string_view utf8) {
    const TRole role = Top();
    if (role == TRole::Properties && HasColumns) {
      if (column_ < fields_.size()) {
        std::string& field = fields_[column_];
        field.clear();
        if (!AppendUtf8AsCp932(field, utf8)) return NotUtf8();
      } else if (!IsWellFormedUtf8(utf8)) {
        return NotUtf8();
      }
    } else if (role == TRole::Properties) {
      names_.push_back(key_);
      if (!AppendUtf8AsCp932(values_.emplace_back(), utf8)) return NotUtf8();
    } else if (!IsWellFormedUtf8(utf8)) {
      return NotUtf8();
    } else if (role == TRole::Columns) {
      Columns.emplace_back(utf8);
    }
    return true;
  }

  bool NotUtf8() {
    BadUtf8 = true;
    return false;
  }

  bool headerOnly_;
  std::vector<TRole> stack_;
  std::string key_;
  std::size_t column_ = kNoColumn;   // the current property's column
  std::vector<std::string> fields_;  // the current feature's values (CP932)
  std::vector<std::string> names_;   // without columns yet, the first feature's property names (UTF-8)
  std::vector<std::string> values_;  // and their values (CP932)
};

// Without kParseIterativeFlag the reader recurses once per nesting level.
constexpr unsigned kGeoJsonFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

// Walks stream; on malformed JSON, false and error with the position of
// the byte in question. A walk its handler stopped is no error.
template <unsigned Flags, typename Stream>
bool Walk(Stream& stream, TGeoJsonWalk& walk, std::string& error) {
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<Flags>(stream, walk);
  if (result || (result.Code() == rapidjson::kParseErrorTermination && !walk.BadUtf8)) return true;
  // A string that is not UTF-8 stops the walk just after it.
  const rapidjson::ParseErrorCode code = walk.BadUtf8 ? rapidjson::kParseErrorStringInvalidEncoding : result.Code();
  error = std::to_string(result.Offset() + 1) + " バイト目: " + rapidjson::GetParseError_En(code);
  return false;
}

}  // namespace

void ParseCsvRecord(const std::string& record, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t i = 0;
  while (true) {
    std::string& field = fields.emplace_back();
    if (i < record.size() && record[i] == '"') {
      ++i;
      while (i < record.size()) {
        if (record[i] == '"') {
          if (i + 1 < record.size() && record[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        const std::size_t quote = record.find('"', i);
        const std::size_t end = quote == std::string::npos ? record.size() : quote;
        field.append(record, i, end - i);
        i = end;
      }
    }
    // An unquoted field, or what follows a closing quote up to the comma.
    const std::size_t comma = record.find(',', i);
    const std::size_t end = comma == std::string::npos ? record.size() : comma;
    field.append(record, i, end - i);
    if (comma == std::string::npos) return;
    i = comma + 1;
  }
}

bool TResultFile::Open(const std::filesystem::path& path, std::string& why) {
  path_ = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = PathToUtf8(path) + " を読めません。";
    return false;
  }
  std::string start(kUtf8ByteOrderMark.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  in.clear();
  in.seekg(0);
  std::size_t first = 0;
  while (first < start.size() &&
         (start[first] == ' ' || start[first] == '\t' || start[first] == '\r' || start[first] == '\n')) {
    ++first;
  }
  std::vector<std::string> columns;
  if (start == kUtf8ByteOrderMark) {
    format_ = TOutputFormat::CsvUtf8;
  } else if (first < start.size() && start[first] == '{') {
    format_ = TOutputFormat::GeoJson;
  } else {
    format_ = TOutputFormat::Csv;
  }
  if (format_ == TOutputFormat::GeoJson) {
    TGeoJsonWalk walk(true);
    TFileStream stream(in);
    std::string error;
    if (!Walk<kGeoJsonFlags>(stream, walk, error) || !walk.HasColumns) {
      why = PathToUtf8(path) + " は取得結果のGeoJSONではありません" +
            (error.empty() ? std::string("。") : "（" + error + "）。");
      return false;
    }
    for (const std::string& column : walk.Columns) columns.push_back(Utf8ToCp932(column));
  } else {
    std::string record;
    if (!NextRecord(in, record)) {
      why = PathToUtf8(path) + " は空です。";
      return false;
    }
    if (format_ == TOutputFormat::CsvUtf8) {
      std::string sjis;
      if (!AppendUtf8AsCp932(sjis, std::string_view(record).substr(kUtf8ByteOrderMark.size()))) {
        why = NotOurs(path);
        return false;
      }
      record = sjis;
    }
    ParseCsvRecord(record, columns);
  }
  const std::optional<ListingKind> kind = KindOfColumns(columns);
  if (!kind) {
    why = NotOurs(path);
    return false;
  }
  kind_ = *kind;
  return true;
}

bool TResultFile::ReadRows(const std::function<void(std::vector<std::string>& fields)>& row, std::string& why) const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    why = PathToUtf8(path_) + " を読めません。";
    return false;
  }
  const std::size_t columns = Listing(kind_).ColumnsUtf8.size();
  if (format_ == TOutputFormat::GeoJson) {
    // The whole file at once, parsed in place: strings need no copies, and
    // the rows held by a diff take more room anyway.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    TGeoJsonWalk walk(false);
    walk.Row = [&](std::vector<std::string>& fields) {
      // Without a "columns" member, features before the first with
      // properties come before the columns are known.
      fields.resize(columns);
      row(fields);
    };
    rapidjson::InsituStringStream stream(text.data());
    std::string error;
    bool parsed = Walk<kGeoJsonFlags | rapidjson::kParseInsituFlag>(stream, walk, error);
    if (parsed && stream.Tell() != text.size()) {
      // The reader takes a NUL byte for the end of the text.
      error = std::to_string(stream.Tell() + 1) +
              " バイト目: " + rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular);
      parsed = false;
    }
    if (!parsed || !walk.IsCollection) {
      why = PathToUtf8(path_) + " は取得結果のGeoJSONではありません" +
            (error.empty() ? std::string("。") : "（" + error + "）。");
      return false;
    }
    return true;
  }
  std::string record;
  std::string sjis;
  std::vector<std::string> fields;
  NextRecord(in, record);  // the header, read by Open
  for (std::size_t line = 2; NextRecord(in, record); ++line) {
    if (record.empty()) continue;
    if (format_ == TOutputFormat::CsvUtf8) {
      sjis.clear();
      if (!AppendUtf8AsCp932(sjis, record)) {
        why = PathToUtf8(path_) + " の " + std::to_string(line) + " 行目がUTF-8ではありません。";
        return false;
      }
      ParseCsvRecord(sjis, fields);
    } else {
      ParseCsvRecord(record, fields);
    }
    fields.resize(columns);
    row(fields);
  }
  return true;
}
