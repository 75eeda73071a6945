// How merakon-kit talks to its user: results on standard output, problems, warnings and progress
// on standard error, and the three exit statuses every sub-command keeps. With --json every
// finding is one JSON object on standard output instead ({"file", "entry" or "offset",
// "severity", "message"}), and so is every row a list prints; with -q only problems are shown.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format_result.h"

namespace mk::kit {

inline constexpr int exit_ok = 0;
inline constexpr int exit_problem = 1;  // a check found a problem, or the input was refused
inline constexpr int exit_usage = 2;

struct ConsoleMode {
  bool progress = false;  // standard error is a terminal that may show a moving percentage
  bool quiet = false;     // -q: problems only
  bool json = false;      // --json: findings and rows as JSON objects on standard output
};

// Where a finding lies inside its file: an entry (record, block, line: 1-based) and a byte
// offset, each when known.
struct Place {
  std::optional<std::uint64_t> entry;
  std::optional<std::uint64_t> offset;
};

// One JSON object of strings and numbers, for rows and findings.
class JsonObject {
 public:
  JsonObject& add(std::string_view key, std::string_view value);
  JsonObject& add(std::string_view key, std::uint64_t value);
  std::string text() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

class Console {
 public:
  Console(std::ostream& out, std::ostream& err, ConsoleMode mode)
      : out_(out), err_(err), mode_(mode) {}

  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  bool shows_progress() const { return mode_.progress && !mode_.quiet && !mode_.json; }
  bool json() const { return mode_.json; }
  void set_json(bool json) { mode_.json = json; }

  // "<file>: <what>"; file names the file (or folder) the finding is about.
  void problem(std::string_view file, std::string_view what, Place place = {});
  // A decoder's error, with its entry and offset.
  void problem(std::string_view file, const FormatError& error);
  void warning(std::string_view file, std::string_view what, Place place = {});
  void warning(std::string_view file, const FormatError& error);
  // A result line on standard output ("…: sound"); left out with -q and --json.
  void note(std::string_view line);
  // A row of a listing: `json` with --json, the text line otherwise.
  void row(const JsonObject& json, std::string_view text);
  // A closing word on standard error after problems ("DIR: nothing extracted").
  void outcome(std::string_view line);

  // Counts the problems reported so far; a command that checks everything returns status().
  int status() const { return problems_ == 0 ? exit_ok : exit_problem; }
  std::size_t problems() const { return problems_; }

 private:
  void finding(std::string_view severity, std::string_view file, std::string_view what,
               Place place);

  std::ostream& out_;
  std::ostream& err_;
  ConsoleMode mode_;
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
