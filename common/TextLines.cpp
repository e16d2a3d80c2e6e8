#include "common/TextLines.h"

#include <fstream>

namespace {

// Calls step(n) for each line of text in order, n being the bytes from the
// line's start to the next line's.
template <typename OnStep>
void ForEachStep(std::string_view text, OnStep step) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    step(i - start);
    start = i;
  }
  if (start < text.size()) step(text.size() - start);
}

}  // namespace

TTextLines::TTextLines(std::string text) : text_(std::move(text)) {
  // Counted first, so that every table is made once at its size: a page of
  // tens of megabytes never has a table grown (and briefly held twice).
  std::size_t longs = 0;
  ForEachStep(text_, [&](std::size_t step) {
    ++count_;
    if (step >= kLongStep) ++longs;
  });
  steps_.resize(count_);
  longSteps_.reserve(longs);
  const std::size_t blocks = (count_ + kBlockLines - 1) / kBlockLines;
  blockStarts_.reserve(blocks);
  blockLongSteps_.reserve(blocks);
  std::size_t line = 0;
  std::size_t start = 0;
  ForEachStep(text_, [&](std::size_t step) {
    if (line % kBlockLines == 0) {
      blockStarts_.push_back(start);
      blockLongSteps_.push_back(static_cast<std::uint32_t>(longSteps_.size()));
    }
    if (step >= kLongStep) {
      steps_[line] = kLongStep;
      longSteps_.push_back(step);
    } else {
      steps_[line] = static_cast<std::uint8_t>(step);
    }
    start += step;
    ++line;
  });
}

std::string_view TTextLines::operator[](std::size_t i) const {
  const std::size_t block = i / kBlockLines;
  const std::size_t first = block * kBlockLines;
  // The short steps before i in its block, and how many long ones there are:
  // a plain loop over bytes that the compiler can run several at a time.
  std::size_t offset = 0;
  std::size_t longs = 0;
  for (std::size_t k = first; k < i; ++k) {
    offset += steps_[k];
    longs += steps_[k] == kLongStep ? 1 : 0;
  }
  const std::size_t longIndex = blockLongSteps_[block];
  for (std::size_t j = 0; j < longs; ++j) offset += static_cast<std::size_t>(longSteps_[longIndex + j]) - kLongStep;
  return Line(static_cast<std::size_t>(blockStarts_[block]) + offset, Step(i, longIndex + longs));
}

std::string_view TTextLines::Line(std::size_t start, std::size_t step) const {
  std::size_t end = start + step;
  // A line's text holds no CR or LF, so its break is what ends the step:
  // LF, CR, or CR LF.
  if (end > start && text_[end - 1] == '\n') --end;
  if (end > start && text_[end - 1] == '\r') --end;
  return std::string_view(text_).substr(start, end - start);
}

TTextLines::const_iterator& TTextLines::const_iterator::operator++() {
  start_ += lines_->Step(index_, longIndex_);
  if (lines_->steps_[index_] == kLongStep) ++longIndex_;
  ++index_;
  return *this;
}

TStringList SplitLines(std::string_view text) {
  const TTextLines lines{std::string(text)};
  TStringList list;
  list.reserve(lines.size());
  for (const std::string_view line : lines) list.emplace_back(line);
  return list;
}

bool LoadLines(const std::filesystem::path& path, TTextLines& lines) {
  lines.clear();
  // Read at the file's size in one piece: a page is held once, never grown.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (size > 0 && !in.read(bytes.data(), size)) return false;
  lines = TTextLines(std::move(bytes));
  return true;
}
