#pragma once

// Reading a downloaded page or a text file as lines, the way the pages are
// scanned: CR LF, LF or a lone CR ends a line, and a line break at the very
// end adds no empty last line. Bytes are kept as they are.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/SjisText.h"

// The lines of one text, kept as positions into the text's one buffer, so
// that a page costs about its own size whatever its lines look like (a
// string per line would make a page of line breaks cost many times its
// size). Line i is read in a few steps from any i; walking the lines in
// order costs one step each.
//
// Index: each line's step, the bytes from its start to the next line's
// (its text and its line break), is one byte; a step of kLongStep or more
// is kLongStep there and its true value is in longSteps_, in line order.
// Every kBlockLines lines the index keeps where the block's first line
// starts and which long step is its first, so line i adds up at most
// kBlockLines - 1 steps. A line's text is its step's bytes without the line
// break, which the bytes themselves tell.
class TTextLines {
 public:
  TTextLines() = default;
  // The lines of text, which the object keeps.
  // TTextLines("a\r\nb\rc\n") holds "a", "b" and "c".
  explicit TTextLines(std::string text);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Line i without its line break; valid while this object is unchanged.
  std::string_view operator[](std::size_t i) const;
  // No lines.
  void clear() { *this = TTextLines(); }

  // The lines in order, each a std::string_view (made as it is asked for,
  // so an input iterator: there is no line object to refer to).
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const { return lines_->Line(start_, lines_->Step(index_, longIndex_)); }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    friend class TTextLines;
    const_iterator(const TTextLines* lines, std::size_t index) : lines_(lines), index_(index) {}

    const TTextLines* lines_ = nullptr;
    std::size_t index_ = 0;
    std::size_t start_ = 0;      // where line index_ starts
    std::size_t longIndex_ = 0;  // its long step's place in longSteps_, when it has one
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }

 private:
  static constexpr std::size_t kBlockLines = 32;
  static constexpr std::uint8_t kLongStep = 255;

  // The step of line i, whose long step (if it has one) is longSteps_[longIndex].
  std::size_t Step(std::size_t i, std::size_t longIndex) const {
    return steps_[i] == kLongStep ? static_cast<std::size_t>(longSteps_[longIndex]) : steps_[i];
  }
  // The text of the line that starts at start and takes step bytes.
  std::string_view Line(std::size_t start, std::size_t step) const;

  std::string text_;
  std::size_t count_ = 0;
  std::vector<std::uint8_t> steps_;
  std::vector<std::uint64_t> longSteps_;
  std::vector<std::uint64_t> blockStarts_;
  std::vector<std::uint32_t> blockLongSteps_;  // a text of 2^32 long lines would be over a terabyte
};

// The lines of text as separate strings, for small texts that are taken
// apart further. SplitLines("a\r\nb\rc\n") == {"a", "b", "c"}.
TStringList SplitLines(std::string_view text);

// The lines of the file at path; false (and no lines) when it cannot be read.
bool LoadLines(const std::filesystem::path& path, TTextLines& lines);
