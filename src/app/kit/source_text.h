// Texts in the kit's readable sources (the message catalog, the data set description): UTF-8 in
// the source, code page 1252 in the files made from it. A text is either bare, the rest of the
// line without its leading and trailing blanks, or quoted, "...", with the escapes \" \\ \t and
// \xHH (one code page 1252 byte) for what a bare text cannot hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mk::kit {

// A fault of a readable source, by line.
struct SourceProblem {
  std::size_t line = 0;  // 1-based; 0 for the source as a whole
  std::string message;
};

// The faults of one source, at most `limit` of them kept: a file of any size gives a readable
// report. The last one kept says how many more there were.
class SourceProblems {
 public:
  static constexpr std::size_t limit = 100;

  void add(std::size_t line, std::string message);
  bool empty() const { return list_.empty(); }
  std::size_t size() const { return list_.size() + dropped_; }
  // The kept problems and, when some were dropped, a last one that counts them.
  std::vector<SourceProblem> list() const;

 private:
  std::vector<SourceProblem> list_;
  std::size_t dropped_ = 0;
};

// Watches the lines of a source for bytes that are not UTF-8. A source saved in code page 1252
// gives one problem that says so, with the command that converts it, and its other such lines
// are only counted; another invalid sequence is a problem of its line, its bytes in hex.
class EncodingGuard {
 public:
  explicit EncodingGuard(std::string source_name) : source_name_(std::move(source_name)) {}
  // False (and reported) when the line is not UTF-8.
  bool accept(std::string_view line, std::size_t line_number, SourceProblems& problems);
  void finish(SourceProblems& problems) const;

 private:
  std::string source_name_;
  std::size_t first_cp1252_line_ = 0;
  std::size_t other_cp1252_lines_ = 0;
};

// The length of the well-formed UTF-8 sequence at text[i], 0 when there is none (an overlong
// form, a surrogate, a code point above U+10FFFF, a missing continuation byte).
std::size_t utf8_sequence(std::string_view text, std::size_t i);
// Whether every byte sequence is well-formed UTF-8 (no overlong form, surrogate or code point
// above U+10FFFF).
bool is_utf8(std::string_view text);
// A warning when a code page 1252 text holds what UTF-8 read as code page 1252 looks like
// ("genÃ¼gend" for "genügend"): text that was converted twice.
std::optional<std::string> double_encoding_warning(std::string_view cp1252);

bool is_blank(char c);
std::string_view trim_blanks(std::string_view s);
// The next word of `rest` (up to a blank), which is advanced past it.
std::string_view next_word(std::string_view& rest);

// A name in decomposed Unicode (NFD), as macOS writes names: "u" and U+0308 for "ü". Windows and
// the setup compare names as they are, so such a name is another name than the composed one.
// composed_form: the text with every letter and combining mark (U+0300 to U+036F) that code page
// 1252 holds as one letter composed (NFC for those letters); nullopt when it has no combining mark.
std::optional<std::string> composed_form(std::string_view utf8);
// What to add to a message about such a name ("; it is written in decomposed Unicode ..."), or
// nothing when the name holds no combining mark.
std::string decomposed_hint(std::string_view utf8);

// UTF-8 to code page 1252; nullopt with `problem` naming the first character that has no byte.
std::optional<std::string> utf8_text_to_cp1252(std::string_view utf8, std::string& problem);

// A bare or quoted text (rest: the remainder of the line); nullopt with `problem`.
std::optional<std::string> parse_source_text(std::string_view rest, std::string& problem);
// The source form of a code page 1252 text: bare when that reads back the same, else quoted.
std::string source_text(std::string_view cp1252);

}  // namespace mk::kit
