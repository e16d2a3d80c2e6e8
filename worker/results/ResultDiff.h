#pragma once

// What changed between two results of the same kind: offices are matched
// by the kind's key column (TListingKindInfo::KeyColumnUtf8); an office whose
// key is only in the new result was added, only in the old one removed,
// in both with other values changed. A key that occurs n times is matched
// occurrence by occurrence, in file order.
//
// Each difference is one line of fields (CP932) under DiffHeader:
//   差分  変更列  変更前  変更後  <the kind's columns>
//   追加                          <the new row>
//   削除                          <the old row>
//   変更  住所    <old>   <new>   <the new row>     one line per changed column
// Added and changed offices come in the new file's order, then the removed
// ones in the old file's.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "worker/results/ResultFile.h"

struct TDiffCounts {
  std::size_t Added = 0;
  std::size_t Removed = 0;
  std::size_t Changed = 0;  // offices, not columns
  bool Any() const { return Added + Removed + Changed > 0; }
};

// The diff's header (CP932) for results of kind.
std::vector<std::string> DiffHeader(ListingKind kind);

// Compares older with newer, which must be of one kind, and hands each
// difference line to line. Holds the older file's rows in memory and
// streams the newer one. False (with why, UTF-8) when either cannot be read.
bool DiffResults(TResultFile& older, TResultFile& newer,
                 const std::function<void(const std::vector<std::string>&)>& line, TDiffCounts& counts,
                 std::string& why);

// "追加 2 件、削除 1 件、変更 3 件" (UTF-8).
std::string DiffSummary(const TDiffCounts& counts);
