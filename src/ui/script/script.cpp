#include "ui/script/script.h"

#include "text/cp1252.h"
#include "ui/form.h"

namespace mk::ui::script {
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

bool parse_key(std::string_view name, KeyStroke& out) {
  struct Named {
    std::string_view name;
    KeyStroke stroke;
  };
  static constexpr Named named[] = {
      {"Enter", {key_enter, 0, '\r'}},    {"Escape", {key_escape, 0, '\x1b'}},
      {"Tab", {key_tab, 0, '\0'}},        {"Shift+Tab", {key_tab, modifier::shift, '\0'}},
      {"F1", {key_f1, 0, '\0'}},          {"Up", {key_up, 0, '\0'}},
      {"Down", {key_down, 0, '\0'}},      {"PageUp", {key_page_up, 0, '\0'}},
      {"PageDown", {key_page_down, 0, '\0'}},
  };
  for (const Named& n : named) {
    if (n.name == name) {
      out = n.stroke;
      return true;
    }
  }
  unsigned modifiers = 0;
  if (name.substr(0, 4) == "Alt+") {
    modifiers = modifier::alt;
    name.remove_prefix(4);
  }
  if (name.size() != 1) return false;
  const char c = name[0];
  const bool letter = c >= 'A' && c <= 'Z';
  if (!letter && !(c >= '0' && c <= '9')) return false;
  out = {c, modifiers, letter ? static_cast<char>(c - 'A' + 'a') : c};
  return true;
}

}  // namespace mk::ui::script
