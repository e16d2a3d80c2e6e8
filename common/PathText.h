#pragma once

// Paths and UTF-8 text: messages, arguments and settings speak UTF-8, the
// system takes paths in its own form (UTF-8 bytes on Linux, UTF-16 on
// Windows), so a Japanese folder name survives both ways.

#include <filesystem>
#include <string>

// The path named by UTF-8 text.
inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The path as UTF-8 text.
inline std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
