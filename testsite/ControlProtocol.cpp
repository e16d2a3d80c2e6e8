/*
 * Encodes and decodes the control server's field lists, flattens recorded requests into fields and
 * back, and writes and reads the ports file. DecodeFields reverses EncodeFields, and
 * RequestsFromFields reverses RequestsToFields. Both decoders use ParseNumber, so a count that is
 * negative, has a sign or extra text, or is too long is rejected with std::invalid_argument.
 * WritePortsFile writes to a ".partial" file and renames it into place. ReadPortsFile parses its
 * lines back and insists on all four ports.
 */
#include "testsite/ControlProtocol.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

// A decimal number that fills text exactly.
bool ParseNumber(std::string_view text, long long& value) {
  // At most 18 digits stays under the long long maximum, which has 19 digits, so from_chars cannot
  // overflow. A leading "-" parses but is refused by the value >= 0 check.
  if (text.empty() || text.size() > 18) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

int ParsePort(const std::string& text) {
  long long port = 0;
  // "65536" throws here. A port of 0 passes this check, and ReadPortsFile treats it as missing.
  if (!ParseNumber(text, port) || port > 65535) throw std::invalid_argument("not a port: " + text);
  return static_cast<int>(port);
}

}  // namespace

std::string EncodeFields(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) {
    // For example, {"ab", ""} becomes "2:ab,0:,".
    text += std::to_string(field.size());
    text += ':';
    text += field;
    text += ',';
  }
  return text;
}

std::vector<std::string> DecodeFields(std::string_view text) {
  std::vector<std::string> fields;
  while (!text.empty()) {
    // The count is the digits before the first colon. Colons inside a field are skipped by the
    // count, not searched.
    const std::size_t colon = text.find(':');
    long long size = 0;
    // The rest of the text after the colon must hold size bytes plus the comma. For example,
    // "3:ab," has 3 bytes left and needs 4, so it throws instead of reading past the end.
    if (colon == std::string_view::npos || !ParseNumber(text.substr(0, colon), size) ||
        text.size() - colon - 1 < static_cast<unsigned long long>(size) + 1 || text[colon + 1 + size] != ',') {
      throw std::invalid_argument("test site control: malformed field list");
    }
    fields.emplace_back(text.substr(colon + 1, size));
    text.remove_prefix(colon + 1 + size + 1);
  }
  return fields;
}

std::vector<std::string> RequestsToFields(const std::vector<TRecordedRequest>& requests) {
  std::vector<std::string> fields;
  for (const TRecordedRequest& request : requests) {
    // Six fixed fields per request, then two per header.
    fields.insert(fields.end(), {request.Method, request.Target, request.Version, std::to_string(request.RemotePort),
                                 request.Body, std::to_string(request.Headers.size())});
    for (const auto& [name, value] : request.Headers) fields.insert(fields.end(), {name, value});
  }
  return fields;
}

std::vector<TRecordedRequest> RequestsFromFields(const std::vector<std::string>& fields) {
  std::vector<TRecordedRequest> requests;
  std::size_t at = 0;
  while (at < fields.size()) {
    long long headers = 0;
    // After the six fixed fields, at least headers × 2 fields must remain, so the header loop
    // never indexes past the end.
    if (fields.size() - at < 6 || !ParseNumber(fields[at + 5], headers) ||
        (fields.size() - at - 6) / 2 < static_cast<unsigned long long>(headers)) {
      throw std::invalid_argument("test site control: malformed request list");
    }
    TRecordedRequest request;
    request.Method = fields[at];
    request.Target = fields[at + 1];
    request.Version = fields[at + 2];
    // A bad port throws std::invalid_argument, the same type that malformed lists throw.
    request.RemotePort = ParsePort(fields[at + 3]);
    request.Body = fields[at + 4];
    at += 6;
    for (long long i = 0; i < headers; ++i, at += 2) request.Headers.emplace(fields[at], fields[at + 1]);
    requests.push_back(std::move(request));
  }
  return requests;
}

void WritePortsFile(const std::filesystem::path& path, const TPortsFile& ports) {
  // A line break would split the cert line, and ReadPortsFile reads one key per line.
  if (ports.CertFile.find('\n') != std::string::npos) throw std::runtime_error("certificate path with a line break");
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    out << "control " << ports.ControlPort << "\nhttp " << ports.HttpPort << "\nhttps " << ports.HttpsPort << "\ncert "
        << ports.CertFile << "\nuntrusted " << ports.UntrustedPort << "\npid " << ports.Pid << "\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
  }
  // An existing ports file at path is replaced.
  std::filesystem::rename(partial, path);
}

TPortsFile ReadPortsFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the test site's ports file " + path.string());
  TPortsFile ports;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the CR of CRLF line endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    // A line with no space has an empty value, which makes the port keys throw.
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    try {
      if (key == "control") ports.ControlPort = ParsePort(value);
      if (key == "http") ports.HttpPort = ParsePort(value);
      if (key == "https") ports.HttpsPort = ParsePort(value);
      if (key == "untrusted") ports.UntrustedPort = ParsePort(value);
    } catch (const std::invalid_argument&) {
      throw std::runtime_error(path.string() + ": " + line);
    }
    // The value is the whole rest of the line, so a certificate path may contain spaces.
    if (key == "cert") ports.CertFile = value;
    // std::atol gives 0 for text that is not a number, and does not throw.
    if (key == "pid") ports.Pid = std::atol(value.c_str());
  }
  // Unknown keys are ignored. An absent port key and an explicit "0" both leave 0 and fail here.
  if (ports.ControlPort == 0 || ports.HttpPort == 0 || ports.HttpsPort == 0 || ports.UntrustedPort == 0) {
    throw std::runtime_error(path.string() + " lacks a port");
  }
  return ports;
}
