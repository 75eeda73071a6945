// The lines of a readable source file (a catalog source, a data set or medium description, a
// manifest), read in pieces: memory stays bounded by the longest line allowed, whatever the file
// holds. A line longer than the limit, or a NUL byte (no text file has one), ends the reading
// with an error that names the line.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "app/kit/host_files.h"

namespace mk::kit {

inline constexpr std::size_t source_line_limit = 64 * 1024;

class LineReader {
 public:
  explicit LineReader(InputFile& file) : file_(file) {}

  // The next line without its LF (a CR before it stays: callers decide); false at the end or
  // on an error (error() then says which).
  bool next(std::string& line);
  std::size_t line_number() const { return line_number_; }
  const std::string& error() const { return error_; }

 private:
  bool fill();

  InputFile& file_;
  std::array<char, 64 * 1024> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t line_number_ = 0;
  bool at_end_ = false;
  bool first_ = true;
  std::string error_;
};

}  // namespace mk::kit
