// How merakon-kit talks to its user: results on standard output, problems, warnings and progress
// on standard error, and the three exit statuses every sub-command keeps. Each command ends with
// one line: what it made or found on success (left out with -q), what it refused on failure.
// --json gives one JSON document on standard output instead, for CI: {"findings": [{"file",
// "entry" or "offset", "severity", "message"}...], "rows": [...], "summary": {"errors",
// "warnings", "status", "result", "message"}}; --json-lines gives each finding and row as one
// object a line, as they come. --strict makes every warning an error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/format_result.h"

namespace mk::kit {

inline constexpr int exit_ok = 0;
inline constexpr int exit_problem = 1;  // a check found a problem, or the input was refused
inline constexpr int exit_usage = 2;

enum class OutputForm { text, json, json_lines };

struct ConsoleMode {
  bool progress = false;  // standard error is a terminal that may show a moving percentage
  bool quiet = false;     // -q: problems only
  bool strict = false;    // --strict: a warning is a problem
  OutputForm form = OutputForm::text;
};

// Where a finding lies inside its file: an entry (record, block, line: 1-based) and a byte
// offset, each when known.
struct Place {
  std::optional<std::uint64_t> entry;
  std::optional<std::uint64_t> offset;
};

// "1 file", "2 files".
std::string counted(std::size_t n, std::string_view noun);

// One JSON object of strings, numbers, objects and arrays of objects, for rows, findings and the
// document. Text that is not UTF-8 (a host path may hold any bytes) has each such byte written as
// the four characters \xHH, as the kit's sources write a byte, so that the JSON stays UTF-8.
class JsonObject {
 public:
  JsonObject& add(std::string_view key, std::string_view value);
  JsonObject& add(std::string_view key, std::uint64_t value);
  JsonObject& add(std::string_view key, const JsonObject& value);
  // One item a line, so that a long document still reads and greps well.
  JsonObject& add(std::string_view key, const std::vector<JsonObject>& items);
  std::string text() const { return "{" + body_ + "}"; }

 private:
  // The separator and the key, ready for the value.
  std::string& member(std::string_view key);

  std::string body_;
};

class Console {
 public:
  // subject: what the closing line of a failure names when the command gave none.
  Console(std::ostream& out, std::ostream& err, ConsoleMode mode, std::string subject)
      : out_(out), err_(err), mode_(mode), subject_(std::move(subject)) {}

  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  bool shows_progress() const {
    return mode_.progress && !mode_.quiet && mode_.form == OutputForm::text;
  }
  bool json() const { return mode_.form != OutputForm::text; }

  // "<file>: <what>"; file names the file (or folder) the finding is about.
  void problem(std::string_view file, std::string_view what, Place place = {});
  // A decoder's error, with its entry and offset.
  void problem(std::string_view file, const FormatError& error);
  // With --strict a problem; else shown unless -q (and counted all the same).
  void warning(std::string_view file, std::string_view what, Place place = {});
  void warning(std::string_view file, const FormatError& error);
  // The closing line of a success ("DIR: sound"), on standard output unless -q.
  void note(std::string_view line);
  // A row of a listing: `json` with --json and --json-lines, the text line otherwise.
  void row(const JsonObject& json, std::string_view text);
  // The closing line of a failure ("DIR: nothing extracted"), on standard error.
  void outcome(std::string_view line);
  // Messages show a work folder of the kit, given by its name, as "(work folder)": its random
  // name means nothing to the maker, while the folder it lies in tells which disk is concerned.
  void hide_work_folder(std::string name) {
    if (!name.empty()) work_folders_.push_back(std::move(name));
  }
  // While set, warnings are dropped: a second check over what the command checked already (the
  // medium build's final verify) would only repeat them. Its problems still count.
  void set_warnings_repeated(bool repeated) { warnings_repeated_ = repeated; }
  // Ends the command's output with its closing line, or with the whole document for --json.
  // Bad usage was told on standard error already and ends nothing.
  void finish(int status);

  // Counts the problems reported so far; a command that checks everything returns status().
  int status() const { return problems_ == 0 ? exit_ok : exit_problem; }
  std::size_t problems() const { return problems_; }

 private:
  void finding(std::string_view severity, std::string_view file, std::string_view what,
               Place place);
  std::string closing_line(int status) const;
  std::string without_work_folders(std::string_view text) const;
  void print_document(int status) const;

  std::ostream& out_;
  std::ostream& err_;
  ConsoleMode mode_;
  std::string subject_;
  std::size_t problems_ = 0;
  std::size_t warnings_ = 0;
  bool warnings_repeated_ = false;
  std::string note_;
  std::string outcome_;
  std::vector<std::string> work_folders_;
  std::vector<JsonObject> findings_;  // --json: kept for the document
  std::vector<JsonObject> rows_;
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
