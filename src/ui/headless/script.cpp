#include "ui/headless/script.h"

#include "base/cp1252.h"

namespace mk::ui::headless {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view strip_comment(std::string_view s) {
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] == '#' && blank(s[i - 1])) return s.substr(0, i);
  return s;
}

// Takes the next word off the front of s.
std::string next_word(std::string_view& s) {
  s = trim(s);
  std::size_t end = 0;
  while (end < s.size() && !blank(s[end])) ++end;
  std::string word(s.substr(0, end));
  s.remove_prefix(end);
  s = trim(s);
  return word;
}

}  // namespace

ScriptAction parse_action(const ScriptLine& line) {
  std::string_view rest = line.text;
  ScriptAction a;
  a.window = next_word(rest);
  a.verb = next_word(rest);
  if (a.verb == "type" || a.verb == "click" || a.verb == "choose") a.target = next_word(rest);
  // The typed text is the rest of the line as it stands; other arguments are the remaining words.
  a.argument = std::string(rest);
  a.what = a.verb;
  if (!a.target.empty()) a.what += " " + a.target;
  if (!a.argument.empty()) a.what += " " + a.argument;
  return a;
}

Script Script::parse(std::string_view utf8) {
  Script script;
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  int number = 0;
  do {
    const std::size_t end = utf8.find('\n');
    std::string_view raw = utf8.substr(0, end);
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    ++number;
    std::string_view text = trim(raw);
    if (text.empty() || text.front() == '#') continue;
    text = trim(strip_comment(text));
    script.lines_.push_back({number, utf8_to_cp1252(text)});
  } while (!utf8.empty());
  return script;
}

const ScriptLine* Script::take() { return used_up() ? nullptr : &lines_[next_++]; }

}  // namespace mk::ui::headless
