#pragma once

// The parcel-center IDs a job has written, looked up without regard to the
// letter case of ASCII letters ("01a001" is "01A001"), in constant time.

#include <string>
#include <unordered_set>
#include <vector>

#include "common/SjisText.h"

class TSeenIds {
 public:
  // True when id (or the same ID in another case) is in the set.
  bool Contains(const std::string& id) const { return ids_.count(Folded(id)) > 0; }
  // Adds id; false when it was there already.
  bool Insert(const std::string& id) { return ids_.insert(Folded(id)).second; }
  std::size_t Size() const { return ids_.size(); }
  // The IDs as kept (letters in upper case), in no particular order.
  std::vector<std::string> Items() const { return {ids_.begin(), ids_.end()}; }

 private:
  // ASCII letters made upper case; both bytes of a CP932 character stay as
  // they are (a second byte can look like a letter).
  static std::string Folded(std::string id) {
    for (std::size_t i = 0; i < id.size(); i += SjisCharLength(id, i)) {
      if (id[i] >= 'a' && id[i] <= 'z') id[i] = static_cast<char>(id[i] - 'a' + 'A');
    }
    return id;
  }

  std::unordered_set<std::string> ids_;
};
