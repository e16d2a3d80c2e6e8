#pragma once

// A request as the test site received it. Both kinds of test site (in this
// process or behind the control server of minaseru-testsite) hand these out,
// so this header needs nothing but the standard library.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// Orders header names as HTTP compares them: ASCII letters without case.
struct THeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// The request headers; a name sent twice is kept twice, in the order sent.
using THeaders = std::multimap<std::string, std::string, THeaderNameLess>;

struct TRecordedRequest {
  std::string Method;
  std::string Target;   // path and query as sent
  std::string Version;  // "HTTP/1.1"
  THeaders Headers;
  std::string Body;
  int RemotePort = 0;        // the client's end of the connection
  const void* Id = nullptr;  // the server's request object until the body is in

  // The value of a header as first sent ("" when absent) and how often it was sent.
  std::string Header(const std::string& name) const;
  std::size_t HeaderCount(const std::string& name) const;
};

// The targets (path and query) of requests, in order.
std::vector<std::string> TargetsOf(const std::vector<TRecordedRequest>& requests);
// How many connections requests came over (their distinct client ports).
std::size_t ConnectionsOf(const std::vector<TRecordedRequest>& requests);
