#pragma once

// A checkpoint's text edited by someone who knows how its check line is
// made: the line recomputed over the edited text, so that what the job
// checks beyond its own digest is what refuses it.

#include <string>

#include "common/ContentDigest.h"

// text (a checkpoint's, with or without its check line) with a check line
// that fits it.
inline std::string Resigned(const std::string& text) {
  const std::size_t check = text.rfind("check ");
  const std::string body = check == std::string::npos ? text : text.substr(0, check);
  TContentDigest digest;
  digest.Add(body);
  return body + "check " + digest.Hex() + "\n";
}
