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

// What reading a record found.
enum class TRecordRead { Record, End, OpenQuote, TooLong, TooLongInQuote };

// Reads CSV records (each may span lines) without their line end, keeping
// the quote state from line to line, so that a stray quote costs one pass;
// a record is never longer than kMaxRecordBytes.
class TCsvRecords {
 public:
  explicit TCsvRecords(std::istream& in) : buffer_(*in.rdbuf()) {}

  TRecordRead Next(std::string& record) {
    record.clear();
    firstLine_ = line_ + 1;
    bool inside = false;
    bool any = false;
    for (;;) {
      const int c = buffer_.sbumpc();
      if (c == std::char_traits<char>::eof()) {
        if (inside) return TRecordRead::OpenQuote;
        if (!any) return TRecordRead::End;
        break;
      }
      any = true;
      if (c == '\n') {
        ++line_;
        if (!inside) break;
      } else if (c == '"') {
        inside = !inside;
      }
      if (record.size() >= kMaxRecordBytes) return inside ? TRecordRead::TooLongInQuote : TRecordRead::TooLong;
      record.push_back(static_cast<char>(c));
    }
    if (any && line_ < firstLine_) line_ = firstLine_;  // a last line without its line end
    if (!record.empty() && record.back() == '\r') record.pop_back();
    return TRecordRead::Record;
  }
  // The line the last record began on (1 for the first).
  std::size_t FirstLine() const { return firstLine_; }

 private:
  std::streambuf& buffer_;
  std::size_t line_ = 0;
  std::size_t firstLine_ = 0;
};

std::string RecordProblem(const std::filesystem::path& path, TRecordRead read, std::size_t line) {
  const std::string where = PathToUtf8(path) + " の " + std::to_string(line) + " 行目";
  if (read == TRecordRead::OpenQuote) return where + "から始まる引用符が閉じていません。";
  const std::string tooLong =
      where + "から始まるレコードが長すぎます（" + std::to_string(kMaxRecordBytes / 1024) + " KiB を超えています";
  // A quote never closed makes every later line part of its record.
  if (read == TRecordRead::TooLongInQuote) return tooLong + "。引用符が閉じていない可能性があります）。";
  return tooLong + "）。";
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

// A file read a large piece at a time as a RapidJSON input stream. The
// walk marks each value it is handed; a stretch longer than
// kMaxRecordBytes without one (a value too long to hold) ends the stream,
// so the reader's memory stays bounded too.
class TFileStream {
 public:
  using Ch = char;

  explicit TFileStream(std::istream& in) : in_(in) { Fill(); }

  Ch Peek() const { return at_ < size_ && !TooLong() ? piece_[at_] : '\0'; }
  Ch Take() {
    if (at_ == size_ || TooLong()) return '\0';
    const Ch c = piece_[at_];
    ++taken_;
    if (++at_ == size_) Fill();
    return c;
  }
  std::size_t Tell() const { return taken_; }
  // The walk has been handed a value: the stretch begins again.
  void Mark() { marked_ = taken_; }
  bool TooLong() const { return taken_ - marked_ > kMaxRecordBytes; }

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
  std::size_t marked_ = 0;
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
  // stream is marked at each value it hands on.
  TGeoJsonWalk(bool headerOnly, TFileStream& stream) : headerOnly_(headerOnly), stream_(stream) {}

  std::vector<std::string> Columns;  // UTF-8
  bool HasColumns = false;
  bool IsCollection = false;
  std::function<void(std::vector<std::string>&)> Row;
  bool BadUtf8 = false;  // the walk stopped at a string that is not UTF-8

  // The reader's whole handler; with kParseNumbersAsStringsFlag numbers
  // come only to RawNumber, as written.
  bool Null() { return Scalar(""); }
  bool StartObject() { return Open(true); }
  bool StartArray() { return Open(false); }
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

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    stream_.Mark();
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
    stream_.Mark();
    const bool columnsDone = Top() == TRole::Columns;
    stack_.pop_back();
    if (columnsDone) HasColumns = true;
    return !(columnsDone && headerOnly_);
  }
  bool EndObject(rapidjson::SizeType) {
    stream_.Mark();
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
    stream_.Mark();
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
    stream_.Mark();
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
  TFileStream& stream_;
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
bool Walk(TFileStream& stream, TGeoJsonWalk& walk, std::string& error) {
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kGeoJsonFlags>(stream, walk);
  if (stream.TooLong()) {
    error = std::to_string(stream.Tell()) + " バイト目: 値が長すぎます（" + std::to_string(kMaxRecordBytes / 1024) +
            " KiB を超えています）";
    return false;
  }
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
  // A pipe would hang the open, a device never end: regular files only,
  // looked at before they are opened.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    why = PathToUtf8(path) + " を読めません。";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    why = PathToUtf8(path) + " は通常のファイルではありません（フォルダー、デバイス、パイプは比べられません）。";
    return false;
  }
  in_.open(path, std::ios::binary);
  if (!in_) {
    why = PathToUtf8(path) + " を読めません。";
    return false;
  }
  std::string start(kUtf8ByteOrderMark.size(), '\0');
  in_.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in_.gcount()));
  in_.clear();
  in_.seekg(0);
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
    TFileStream stream(in_);
    TGeoJsonWalk walk(true, stream);
    std::string error;
    if (!Walk(stream, walk, error) || !walk.HasColumns) {
      why = PathToUtf8(path) + " は取得結果のGeoJSONではありません" +
            (error.empty() ? std::string("。") : "（" + error + "）。");
      return false;
    }
    for (const std::string& column : walk.Columns) columns.push_back(Utf8ToCp932(column));
  } else {
    TCsvRecords records(in_);
    std::string record;
    const TRecordRead read = records.Next(record);
    if (read == TRecordRead::End) {
      why = PathToUtf8(path) + " は空です。";
      return false;
    }
    if (read != TRecordRead::Record) {
      why = RecordProblem(path, read, records.FirstLine());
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

bool TResultFile::ReadRows(const std::function<void(std::vector<std::string>& fields)>& row, std::string& why) {
  // The file Open read its header from, from its start again.
  in_.clear();
  in_.seekg(0);
  if (!in_) {
    why = PathToUtf8(path_) + " を読めません。";
    return false;
  }
  const std::size_t columns = Listing(kind_).ColumnsUtf8.size();
  if (format_ == TOutputFormat::GeoJson) {
    TFileStream stream(in_);
    TGeoJsonWalk walk(false, stream);
    walk.Row = [&](std::vector<std::string>& fields) {
      // Without a "columns" member, features before the first with
      // properties come before the columns are known.
      fields.resize(columns);
      row(fields);
    };
    std::string error;
    bool parsed = Walk(stream, walk, error);
    if (parsed && stream.Peek() != '\0') {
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
  TCsvRecords records(in_);
  std::string record;
  std::string sjis;
  std::vector<std::string> fields;
  records.Next(record);  // the header, read by Open
  for (;;) {
    const TRecordRead read = records.Next(record);
    if (read == TRecordRead::End) break;
    if (read != TRecordRead::Record) {
      why = RecordProblem(path_, read, records.FirstLine());
      return false;
    }
    if (record.empty()) continue;
    if (format_ == TOutputFormat::CsvUtf8) {
      sjis.clear();
      if (!AppendUtf8AsCp932(sjis, record)) {
        why = PathToUtf8(path_) + " の " + std::to_string(records.FirstLine()) + " 行目がUTF-8ではありません。";
        return false;
      }
      ParseCsvRecord(sjis, fields);
    } else {
      ParseCsvRecord(record, fields);
    }
    // A row that does not fit the header is no row of this kind.
    if (fields.size() > columns) {
      why = PathToUtf8(path_) + " の " + std::to_string(records.FirstLine()) + " 行目の項目が多すぎます（" +
            std::to_string(fields.size()) + " 個、見出しは " + std::to_string(columns) + " 個）。";
      return false;
    }
    fields.resize(columns);
    row(fields);
  }
  return true;
}
