// Texts in the kit's readable sources (the message catalog, the data set description): UTF-8 in
// the source, code page 1252 in the files made from it. A text is either bare, the rest of the
// line without its leading and trailing blanks, or quoted, "...", with the escapes \" \\ \t and
// \xHH (one code page 1252 byte) for what a bare text cannot hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mk::kit {

// A fault of a readable source, by line.
struct SourceProblem {
  std::size_t line = 0;  // 1-based; 0 for the source as a whole
  std::string message;
};

bool is_blank(char c);
std::string_view trim_blanks(std::string_view s);
// The next word of `rest` (up to a blank), which is advanced past it.
std::string_view next_word(std::string_view& rest);

// UTF-8 to code page 1252; nullopt with `problem` naming the first character that has no byte.
std::optional<std::string> utf8_text_to_cp1252(std::string_view utf8, std::string& problem);

// A bare or quoted text (rest: the remainder of the line); nullopt with `problem`.
std::optional<std::string> parse_source_text(std::string_view rest, std::string& problem);
// The source form of a code page 1252 text: bare when that reads back the same, else quoted.
std::string source_text(std::string_view cp1252);

}  // namespace mk::kit
