#pragma once

// A digest of a file's contents, built as the bytes are written or read:
// 64-bit FNV-1a. It tells whether a file still holds what a job wrote into
// it (a checkpoint records it); it is no protection against someone who
// means to forge it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class TContentDigest {
 public:
  // Adds bytes to what the digest covers.
  void Add(std::string_view bytes) {
    for (char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ULL;
    }
  }
  // "89ab..." (16 lower-case hex digits).
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The digest of the first bytes of the open file (read from its start);
// false when the file is shorter or cannot be read. The stream's position
// is then at bytes.
bool DigestFileStart(std::FILE* file, std::uint64_t bytes, TContentDigest& digest);
