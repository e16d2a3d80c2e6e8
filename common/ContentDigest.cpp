/*
 * Feeds the first given number of bytes of an open file into a digest, reading from offset 0 in 64
 * KiB chunks, then seeks to that byte count.
 */
#include "common/ContentDigest.h"

#include <algorithm>
#include <vector>

#include "common/ProcessFiles.h"

bool DigestFileStart(std::FILE* file, std::uint64_t bytes, TContentDigest& digest) {
  if (!SeekFile(file, 0)) return false;
  std::vector<char> buffer(64 * 1024);
  std::uint64_t left = bytes;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    const std::size_t got = std::fread(buffer.data(), 1, want, file);
    // A short read, from a file shorter than bytes or a read error, returns false with the digest
    // already partly fed.
    if (got != want) return false;
    digest.Add(std::string_view(buffer.data(), got));
    left -= got;
  }
  return SeekFile(file, bytes);
}
