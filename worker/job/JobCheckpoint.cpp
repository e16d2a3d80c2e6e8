#include "worker/job/JobCheckpoint.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/ContentDigest.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/readers/SeenIds.h"
#include "worker/results/ResultFile.h"

namespace {

constexpr std::string_view kMagic = "minaseru-resume 2";
// Written before checkpoints checked themselves; still read.
constexpr std::string_view kMagicWithoutCheck = "minaseru-resume 1";
constexpr std::string_view kCheckKey = "check ";

// FNV-1a, 64 bits, over length-prefixed pieces so that no two lists of
// pieces give the same input.
class TDigest {
 public:
  void Add(const std::string& piece) {
    const std::string length = std::to_string(piece.size()) + ":";
    for (char c : length) Mix(c);
    for (char c : piece) Mix(c);
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  void Mix(char c) {
    hash_ ^= static_cast<unsigned char>(c);
    hash_ *= 0x100000001b3ULL;
  }
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::string ToHex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 0x0F];
  }
  return hex;
}

bool FromHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (ec != std::errc() || end != hex.data() + i + 2) return false;
    bytes += static_cast<char>(value);
  }
  return true;
}

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The keys every checkpoint has.
constexpr const char* kRequiredKeys[] = {"kind", "worklist", "site", "next", "csvbytes", "rows", "found", "contents"};

// How many names WriteCheckpoint tries for its new file.
constexpr int kPartialNames = 100;

// Whether the file's first CsvBytes bytes are the ones the checkpoint
// records (their digest), hold its number of rows and end where a row (or
// the GeoJSON's opening) ends. Read once, in pieces.
bool HoldsWhatWasWritten(const std::filesystem::path& file, const TJobCheckpoint& checkpoint) {
  std::FILE* in = OpenFile(file, "rb");
  if (in == nullptr) return false;
  const bool geoJson = checkpoint.Format == TOutputFormat::GeoJson;
  TContentDigest digest;
  std::vector<char> buffer(64 * 1024);
  std::uint64_t left = checkpoint.CsvBytes;
  // Line ends: a CSV line is the header or a row (values never hold one);
  // in GeoJSON a line that opens with "{" is a feature.
  std::uint64_t lines = 0;
  char previous = '\0';
  char last[2] = {'\0', '\0'};
  bool read = true;
  while (read && left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    read = std::fread(buffer.data(), 1, want, in) == want;
    if (!read) break;
    digest.Add(std::string_view(buffer.data(), want));
    for (std::size_t k = 0; k < want; ++k) {
      const char c = buffer[k];
      if (geoJson ? previous == '\n' && c == '{' : c == '\n') ++lines;
      previous = c;
      last[0] = last[1];
      last[1] = c;
    }
    left -= want;
  }
  std::fclose(in);
  if (!read || digest.Hex() != checkpoint.ContentDigest) return false;
  const std::uint64_t rows = geoJson ? lines : (lines > 0 ? lines - 1 : 0);
  const bool rowEnds = geoJson ? last[1] == '}' || last[1] == '[' : last[0] == '\r' && last[1] == '\n';
  return rows == checkpoint.Rows && rowEnds;
}

// Whether the IDs the checkpoint records as seen are those of the
// once-per-job column of the file's first Rows rows (each once, letters in
// either case): an ID added or taken away would have the job write an
// office twice or never.
bool SeenAreTheRows(const std::filesystem::path& file, const TJobCheckpoint& checkpoint) {
  const int column = Listing(checkpoint.Kind).OncePerJobColumn;
  if (column < 0) return checkpoint.SeenIds.empty();
  TResultFile result;
  std::string why;
  if (!result.Open(file, why) || result.Kind() != checkpoint.Kind) return false;
  TSeenIds rows;
  std::uint64_t count = 0;
  bool once = true;
  // Rows after the recorded ones belong to the item that was cut short;
  // one of them may be unfinished, so a read that fails there still counts.
  result.ReadRows(
      [&](std::vector<std::string>& fields) {
        if (count++ < checkpoint.Rows) once = rows.Insert(fields[static_cast<std::size_t>(column)]) && once;
      },
      why);
  std::vector<std::string> fromRows = rows.Items();
  std::vector<std::string> seen = checkpoint.SeenIds;
  std::sort(fromRows.begin(), fromRows.end());
  std::sort(seen.begin(), seen.end());
  return once && count >= checkpoint.Rows && fromRows == seen;
}

// The digest a checkpoint's text up to its check line carries.
std::string CheckDigest(std::string_view text) {
  TContentDigest digest;
  digest.Add(text);
  return digest.Hex();
}

}  // namespace

std::filesystem::path CheckpointPath(const std::filesystem::path& csv) {
  std::filesystem::path path = csv;
  path += ".resume";
  return path;
}

std::string WorkListDigest(const std::vector<TWorkItem>& items) {
  TDigest digest;
  digest.Add(std::to_string(items.size()));
  for (const TWorkItem& item : items) {
    for (const std::string* field : {&item.Prefecture, &item.City, &item.CityCode, &item.CityLat, &item.CityLon,
                                     &item.LocalName, &item.LocalValue}) {
      digest.Add(*field);
    }
    digest.Add(item.Complete ? "1" : "0");
  }
  return digest.Hex();
}

std::string SiteDigest(ListingKind kind, const TSiteSettings& site) {
  TDigest digest;
  for (const std::string& host : JobHosts(kind, site)) digest.Add(host);
  return digest.Hex();
}

bool WriteCheckpoint(const std::filesystem::path& path, const TJobCheckpoint& checkpoint, std::error_code* error) {
  std::string text = std::string(kMagic) + "\n";
  text += "kind " + std::to_string(static_cast<int>(checkpoint.Kind)) + "\n";
  // Checkpoints of CSV jobs stay as they were before there were formats.
  if (checkpoint.Format != TOutputFormat::Csv) {
    text += "format " + std::to_string(static_cast<int>(checkpoint.Format)) + "\n";
  }
  text += "worklist " + checkpoint.WorkListDigest + "\n";
  text += "site " + checkpoint.SiteDigest + "\n";
  text += "next " + std::to_string(checkpoint.NextItem) + "\n";
  text += "csvbytes " + std::to_string(checkpoint.CsvBytes) + "\n";
  text += "rows " + std::to_string(checkpoint.Rows) + "\n";
  text += "found " + std::to_string(checkpoint.Found) + "\n";
  text += "contents " + checkpoint.ContentDigest + "\n";
  for (const std::string& id : checkpoint.SeenIds) text += "seen " + ToHex(id) + "\n";
  text += std::string(kCheckKey) + CheckDigest(text) + "\n";

  // A name no other file has, made by this call: nothing planted there (a
  // link, an old file) is followed or written over.
  std::filesystem::path partial;
  std::FILE* file = nullptr;
  for (int attempt = 1; file == nullptr && attempt <= kPartialNames; ++attempt) {
    partial = path;
    partial += "." + std::to_string(CurrentProcessId()) + "-" + std::to_string(attempt) + ".partial";
    file = OpenFileNoFollow(partial, TOpenMode::CreateNew);
  }
  if (file == nullptr) {
    if (error != nullptr) *error = LastFileError();
    return false;
  }
  // The reason of the first step that failed.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && SyncToDisk(file);
  std::error_code failure = LastFileError();
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) failure = LastFileError();
  if (written && closed && ReplaceFileAtomically(partial, path)) return true;
  if (written && closed) failure = LastFileError();
  if (error != nullptr) *error = failure;
  std::error_code ec;
  std::filesystem::remove(partial, ec);
  return false;
}

TJobCheckpoint BegunCheckpoint(ListingKind kind, TOutputFormat format, const std::vector<TWorkItem>& items,
                               const TSiteSettings& site) {
  TJobCheckpoint checkpoint;
  checkpoint.Kind = kind;
  checkpoint.Format = format;
  checkpoint.WorkListDigest = WorkListDigest(items);
  checkpoint.SiteDigest = SiteDigest(kind, site);
  checkpoint.ContentDigest = TContentDigest().Hex();
  return checkpoint;
}

bool ReadCheckpoint(const std::filesystem::path& path, TJobCheckpoint& checkpoint, std::string& why) {
  std::string text;
  switch (ReadRegularFile(path, kMaxCheckpointBytes, text)) {
    case TReadFile::Read:
      break;
    case TReadFile::NotRegular:
      why = PathToUtf8(path) + " はファイルではない（フォルダーやシンボリックリンクなど）ため使えません。";
      return false;
    case TReadFile::TooLarge:
      why = PathToUtf8(path) + " は中断情報としては大きすぎるため使えません。";
      return false;
    case TReadFile::Missing:
    case TReadFile::Failed:
      why = PathToUtf8(path) + " を読めません。";
      return false;
  }
  const std::string_view all(text);
  const std::size_t firstEnd = all.find('\n');
  const std::string_view magic = all.substr(0, firstEnd);
  if (firstEnd == std::string_view::npos || (magic != kMagic && magic != kMagicWithoutCheck)) {
    why = PathToUtf8(path) + " は取得の中断情報ではありません。";
    return false;
  }
  const std::string broken = PathToUtf8(path) + " の中断情報が壊れています。";
  // The check line closes the text and covers everything before it.
  std::string_view body = all.substr(firstEnd + 1);
  if (magic == kMagic) {
    const std::size_t check = all.rfind(kCheckKey);
    const bool checked = check != std::string_view::npos && check > firstEnd && all[check - 1] == '\n' &&
                         all.substr(check + kCheckKey.size()) == CheckDigest(all.substr(0, check)) + "\n";
    if (!checked) {
      why = broken;
      return false;
    }
    body = all.substr(firstEnd + 1, check - firstEnd - 1);
  }
  checkpoint = TJobCheckpoint{};
  bool ok = true;
  int kind = -1;
  int format = 0;
  std::set<std::string> keys;
  std::set<std::string> seen;
  while (ok && !body.empty()) {
    const std::size_t end = body.find('\n');
    const std::string line(body.substr(0, end));
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    // Every key but seen once: a second value would be an edit.
    ok = keys.insert(key).second || key == "seen";
    if (!ok) break;
    if (key == "kind") {
      ok = ParseNumber(value, kind) && kind >= 0 && static_cast<std::size_t>(kind) < ListingKinds().size();
    } else if (key == "format") {
      ok = ParseNumber(value, format) && format >= 0 && static_cast<std::size_t>(format) < OutputFormats().size();
    } else if (key == "worklist") {
      checkpoint.WorkListDigest = value;
    } else if (key == "site") {
      checkpoint.SiteDigest = value;
    } else if (key == "next") {
      ok = ParseNumber(value, checkpoint.NextItem);
    } else if (key == "csvbytes") {
      ok = ParseNumber(value, checkpoint.CsvBytes);
    } else if (key == "rows") {
      ok = ParseNumber(value, checkpoint.Rows);
    } else if (key == "found") {
      ok = ParseNumber(value, checkpoint.Found);
    } else if (key == "contents") {
      checkpoint.ContentDigest = value;
      ok = value.size() == 16;
    } else if (key == "seen") {
      std::string id;
      ok = FromHex(value, id) && seen.insert(id).second;
      checkpoint.SeenIds.push_back(id);
    }
  }
  // Every key a job writes, so that a cut-off or edited file is never half
  // believed; a checkpoint of no finished item has nothing written yet.
  const bool complete = std::all_of(std::begin(kRequiredKeys), std::end(kRequiredKeys),
                                    [&](const char* required) { return keys.count(required) > 0; });
  const bool begun = checkpoint.NextItem == 0;
  // Earlier versions never wrote a checkpoint of no finished item.
  ok = ok && !(begun && magic == kMagicWithoutCheck);
  const bool consistent = begun ? checkpoint.CsvBytes == 0 && checkpoint.Rows == 0 && checkpoint.Found == 0 &&
                                      checkpoint.SeenIds.empty() && checkpoint.ContentDigest == TContentDigest().Hex()
                                : checkpoint.CsvBytes > 0;
  if (!ok || !complete || !consistent || kind < 0 || checkpoint.WorkListDigest.empty() ||
      checkpoint.SiteDigest.empty()) {
    why = broken;
    return false;
  }
  checkpoint.Kind = static_cast<ListingKind>(kind);
  checkpoint.Format = static_cast<TOutputFormat>(format);
  return true;
}

bool CheckpointFits(const TJobCheckpoint& checkpoint, ListingKind kind, const std::vector<TWorkItem>& items,
                    const TSiteSettings& site, const std::filesystem::path& csv, std::string& why) {
  if (checkpoint.Kind != kind) {
    why = "中断した取得は別の種類の一覧です。";
  } else if (checkpoint.WorkListDigest != WorkListDigest(items) || checkpoint.NextItem > items.size()) {
    why = "中断した取得とは取得する地域が違います。";
  } else if (checkpoint.SiteDigest != SiteDigest(kind, site)) {
    why = "中断した取得とは接続先の設定（" + PathToUtf8(SiteSettingsPath()) + "）が違います。";
  } else {
    return FileFitsCheckpoint(checkpoint, csv, why);
  }
  return false;
}

bool FileFitsCheckpoint(const TJobCheckpoint& checkpoint, const std::filesystem::path& file, std::string& why) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(file, ec);
  const auto size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(file, ec) : 0;
  if (IsSymbolicLink(file)) {
    why = PathToUtf8(file) + " はシンボリックリンクのため続きから書けません。";
  } else if (checkpoint.NextItem == 0) {
    // Nothing of the file counts yet: the job writes it afresh, where no
    // file or a file of its own is, never into a pipe or a folder.
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return true;
    why = PathToUtf8(file) + " はファイルではないため書けません。";
  } else if (!std::filesystem::is_regular_file(status) || size < checkpoint.CsvBytes) {
    why = PathToUtf8(file) + " が中断したときより短くなっています。";
  } else if (!HoldsWhatWasWritten(file, checkpoint) || !SeenAreTheRows(file, checkpoint)) {
    why = PathToUtf8(file) + " の内容が中断したときと違います。";
  } else {
    return true;
  }
  return false;
}

bool CheckpointFits(const TJobCheckpoint& checkpoint, ListingKind kind, TOutputFormat format,
                    const std::vector<TWorkItem>& items, const TSiteSettings& site, const std::filesystem::path& file,
                    std::string& why) {
  if (checkpoint.Format != format) {
    why = std::string("中断した取得は別の形式（") + FormatInfo(checkpoint.Format).CliName + "）で書いていました。";
    return false;
  }
  return CheckpointFits(checkpoint, kind, items, site, file, why);
}
