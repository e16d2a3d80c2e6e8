#include "common/NumberText.h"

#include <charconv>
#include <cmath>

int StrToIntDef(std::string_view text, int defaultValue) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '+') ++i;  // from_chars takes "-" but not "+"
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data() + i, end, value);
  return ec == std::errc() && ptr == end ? value : defaultValue;
}

double StrToFloatDef(std::string_view text, double defaultValue) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  if (begin < end && text[begin] == '+') ++begin;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
  return ec == std::errc() && ptr == text.data() + end && std::isfinite(value) ? value : defaultValue;
}

std::string FloatToStr(double value) {
  char buffer[64];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}
