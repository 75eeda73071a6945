// How merakon-kit talks to its user: results on standard output, problems, warnings and progress
// on standard error, and the three exit statuses every sub-command keeps.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/format_result.h"

namespace mk::kit {

inline constexpr int exit_ok = 0;
inline constexpr int exit_problem = 1;  // a check found a problem, or the input was refused
inline constexpr int exit_usage = 2;

class Console {
 public:
  // progress: whether standard error is a terminal that may show a moving percentage.
  Console(std::ostream& out, std::ostream& err, bool progress)
      : out_(out), err_(err), progress_(progress) {}

  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  bool shows_progress() const { return progress_; }

  // "<where>: <what>"; where is a file name, usually followed in `what` by the entry and offset.
  void problem(std::string_view where, std::string_view what);
  void problem(std::string_view where, const FormatError& error) { problem(where, error.message); }
  void warning(std::string_view where, std::string_view what);
  // Counts the problems reported so far; a command that checks everything returns status().
  int status() const { return problems_ == 0 ? exit_ok : exit_problem; }
  std::size_t problems() const { return problems_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool progress_;
  std::size_t problems_ = 0;
};

// A percentage on standard error while long work runs; nothing when it is not a terminal.
// The line is cleared again when the work ends, so that messages start on a clean line.
class Progress {
 public:
  Progress(Console& console, std::string label, std::uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void advance(std::uint64_t amount);

 private:
  void draw();

  Console& console_;
  std::string label_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  int shown_ = -1;
};

}  // namespace mk::kit
