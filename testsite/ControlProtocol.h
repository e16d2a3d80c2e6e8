#pragma once

// What minaseru-testsite --control and its clients exchange.
//
// A client sends each operation as its own HTTP/1.0 request,
// "POST /<operation>", to the control server on 127.0.0.1; the request body
// and the answer's body are lists of fields, each written as
// "<decimal byte count>:<bytes>," so that any bytes, a zero byte or a line
// break included, go through unchanged. An answer other than 200 carries the
// reason as plain text.
//
// The ports file, written by the server once its sites listen and read by
// the test programs, has one "<key> <value>" line per entry: control, http,
// https, untrusted (the ports; untrusted is an HTTPS site whose certificate
// nobody trusts), cert (the HTTPS site's certificate) and pid.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testsite/RecordedRequest.h"

// The environment variable that names the ports file for the test programs.
inline constexpr char kTestSitePortsVariable[] = "MINASERU_TESTSITE_PORTS";

std::string EncodeFields(const std::vector<std::string>& fields);
// Throws std::invalid_argument when text is not a list of fields.
std::vector<std::string> DecodeFields(std::string_view text);

// Requests as fields: per request its method, target, version, client port,
// body and number of headers, then each header's name and value.
std::vector<std::string> RequestsToFields(const std::vector<TRecordedRequest>& requests);
// Throws std::invalid_argument when fields do not describe requests.
std::vector<TRecordedRequest> RequestsFromFields(const std::vector<std::string>& fields);

struct TPortsFile {
  int ControlPort = 0;
  int HttpPort = 0;
  int HttpsPort = 0;
  std::string CertFile;
  int UntrustedPort = 0;
  long Pid = 0;
};

// Writes through a file beside it, so a reader never sees half of it.
void WritePortsFile(const std::filesystem::path& path, const TPortsFile& ports);
// Throws std::runtime_error when the file cannot be read or lacks a port.
TPortsFile ReadPortsFile(const std::filesystem::path& path);
