#include "worker/results/ResultDiff.h"

#include <unordered_map>

#include "common/CodePage.h"
#include "worker/kinds/ListingKinds.h"

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::size_t KeyColumn(ListingKind kind) {
  const TListingKindInfo& listing = Listing(kind);
  for (std::size_t i = 0; i < listing.ColumnsUtf8.size(); ++i) {
    if (std::string_view(listing.ColumnsUtf8[i]) == listing.KeyColumnUtf8) return i;
  }
  return 0;
}

// The old rows, each key's occurrences chained in file order.
struct TOldRows {
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::size_t> NextSameKey;
  std::vector<bool> Matched;
  std::unordered_map<std::string, std::size_t> FirstUnmatched;  // key → row, or kNone

  void Index(std::size_t key) {
    NextSameKey.assign(Rows.size(), kNone);
    Matched.assign(Rows.size(), false);
    FirstUnmatched.reserve(Rows.size());
    for (std::size_t i = Rows.size(); i-- > 0;) {
      auto [it, inserted] = FirstUnmatched.try_emplace(Rows[i][key], i);
      if (!inserted) {
        NextSameKey[i] = it->second;
        it->second = i;
      }
    }
  }

  // The next unmatched old row of key, now matched; kNone when there is none.
  std::size_t Take(const std::string& key) {
    const auto it = FirstUnmatched.find(key);
    if (it == FirstUnmatched.end() || it->second == kNone) return kNone;
    const std::size_t row = it->second;
    it->second = NextSameKey[row];
    Matched[row] = true;
    return row;
  }
};

std::vector<std::string> DiffLine(const char* whatUtf8, const std::string& column, const std::string& before,
                                  const std::string& after, const std::vector<std::string>& row) {
  std::vector<std::string> line{Utf8ToCp932(whatUtf8), column, before, after};
  line.insert(line.end(), row.begin(), row.end());
  return line;
}

}  // namespace

std::vector<std::string> DiffHeader(ListingKind kind) {
  std::vector<std::string> header;
  for (const char* name : {"差分", "変更列", "変更前", "変更後"}) header.push_back(Utf8ToCp932(name));
  for (const char* column : Listing(kind).ColumnsUtf8) header.push_back(Utf8ToCp932(column));
  return header;
}

bool DiffResults(TResultFile& older, TResultFile& newer,
                 const std::function<void(const std::vector<std::string>&)>& line, TDiffCounts& counts,
                 std::string& why) {
  counts = {};
  const ListingKind kind = newer.Kind();
  const std::size_t key = KeyColumn(kind);
  std::vector<std::string> columns;
  for (const char* column : Listing(kind).ColumnsUtf8) columns.push_back(Utf8ToCp932(column));

  TOldRows old;
  if (!older.ReadRows([&](std::vector<std::string>& fields) { old.Rows.push_back(std::move(fields)); }, why)) {
    return false;
  }
  old.Index(key);

  const bool read = newer.ReadRows(
      [&](std::vector<std::string>& fields) {
        const std::size_t match = old.Take(fields[key]);
        if (match == kNone) {
          ++counts.Added;
          line(DiffLine("追加", {}, {}, {}, fields));
          return;
        }
        const std::vector<std::string>& before = old.Rows[match];
        bool changed = false;
        for (std::size_t c = 0; c < fields.size(); ++c) {
          if (before[c] == fields[c]) continue;
          changed = true;
          line(DiffLine("変更", columns[c], before[c], fields[c], fields));
        }
        if (changed) ++counts.Changed;
      },
      why);
  if (!read) return false;

  for (std::size_t i = 0; i < old.Rows.size(); ++i) {
    if (old.Matched[i]) continue;
    ++counts.Removed;
    line(DiffLine("削除", {}, {}, {}, old.Rows[i]));
  }
  return true;
}

std::string DiffSummary(const TDiffCounts& counts) {
  return "追加 " + std::to_string(counts.Added) + " 件、削除 " + std::to_string(counts.Removed) + " 件、変更 " +
         std::to_string(counts.Changed) + " 件";
}
