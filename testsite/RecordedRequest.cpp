/*
 * Supplies the case-blind header-name order for the multimap, plus helpers that gather targets and
 * count connections over recorded requests.
 */
#include "testsite/RecordedRequest.h"

#include <algorithm>
#include <set>

namespace {

char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

}  // namespace

bool THeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Only A-Z are folded, so "Content-Type" and "content-type" are equivalent keys. Comparing as
    // unsigned char sorts bytes above 0x7F after ASCII.
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

std::string TRecordedRequest::Header(const std::string& name) const {
  const auto [first, end] = Headers.equal_range(name);
  // A multimap keeps equivalent keys in insertion order, so first holds the value sent first.
  return first == end ? std::string() : first->second;
}

std::size_t TRecordedRequest::HeaderCount(const std::string& name) const { return Headers.count(name); }

std::vector<std::string> TargetsOf(const std::vector<TRecordedRequest>& requests) {
  std::vector<std::string> targets;
  for (const TRecordedRequest& request : requests) targets.push_back(request.Target);
  return targets;
}

std::size_t ConnectionsOf(const std::vector<TRecordedRequest>& requests) {
  std::set<int> ports;
  // The set counts each distinct RemotePort once.
  for (const TRecordedRequest& request : requests) ports.insert(request.RemotePort);
  return ports.size();
}
