// mk-transcript-diff: compares what the user saw in two transcripts of the same scenario, one
// written by merakon-setup-sim and one by merakon-uidriver.exe around MERAKON-Setup.exe.
//
//   mk-transcript-diff [--scenario NAME] [--accept FILE] SIM.jsonl WINE.jsonl
//
// Only the "window" and "msgbox" events are compared, in order: the form, the caption, every
// control's text, visible and enabled state, a radio group's items and index, a grid's cells and
// row, a message box's text. Other members of an event (anything either writer adds for itself)
// are ignored. A difference is accepted only when a rule of the accept file names it (see
// tests/e2e/accepted-differences); every accepted difference is printed all the same.
// Exit status: 0 the transcripts agree, 1 they differ (the first difference is printed), 2 bad
// usage or a file that cannot be read.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- a small JSON reader: each leaf becomes "path = canonical JSON text" ------------------------

using Flat = std::map<std::string, std::string>;

class JsonFlattener {
 public:
  explicit JsonFlattener(std::string_view text) : text_(text) {}

  // False when the text is not one JSON object (with nothing but blanks after it).
  bool flatten(Flat& out) {
    skip_blanks();
    if (!peek('{') || !object("", out)) return false;
    skip_blanks();
    return at_ == text_.size();
  }

 private:
  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool take(char c) {
    skip_blanks();
    if (!peek(c)) return false;
    ++at_;
    return true;
  }
  void skip_blanks() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != text_.npos) ++at_;
  }

  bool object(const std::string& path, Flat& out) {
    if (!take('{')) return false;
    if (take('}')) return true;
    do {
      skip_blanks();
      std::string key;
      if (!string(key)) return false;
      if (!take(':')) return false;
      const std::string member = path.empty() ? unquote(key) : path + "." + unquote(key);
      skip_blanks();
      if (peek('{')) {
        if (!object(member, out)) return false;
      } else {
        std::string leaf;
        if (!value(leaf)) return false;
        out[member] = leaf;
      }
    } while (take(','));
    return take('}');
  }

  // Any value, kept as its JSON text with the blanks between tokens removed (arrays stay whole:
  // a radio group's items and a grid's cells compare as one value).
  bool value(std::string& out) {
    skip_blanks();
    if (peek('"')) return string(out);
    if (peek('[') || peek('{')) return nested(out);
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view(",]} \t\r\n").find(text_[at_]) == text_.npos)
      ++at_;
    out = std::string(text_.substr(start, at_ - start));
    return !out.empty();
  }

  bool nested(std::string& out) {
    const char open = text_[at_];
    const char close = open == '[' ? ']' : '}';
    out += open;
    ++at_;
    if (take(close)) return (out += close), true;
    do {
      skip_blanks();
      std::string item;
      if (open == '{') {
        if (!string(item) || !take(':')) return false;
        out += item + ":";
        item.clear();
      }
      if (!value(item)) return false;
      out += item;
      skip_blanks();
      if (peek(',')) out += ',';
    } while (take(','));
    if (!take(close)) return false;
    out += close;
    return true;
  }

  // A string token as written (quotes and escapes kept, so values compare by their bytes).
  bool string(std::string& out) {
    if (!peek('"')) return false;
    const std::size_t start = at_++;
    while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    if (at_ >= text_.size()) return false;
    ++at_;
    out = std::string(text_.substr(start, at_ - start));
    return true;
  }

  static std::string unquote(const std::string& token) { return token.substr(1, token.size() - 2); }

  std::string_view text_;
  std::size_t at_ = 0;
};

// ---- events ----------------------------------------------------------------------------------

struct Event {
  int line = 0;      // line number in its transcript
  std::string json;  // as written
  Flat fields;
  // A window's: every text a control was given later while the window was open ("text" events).
  std::map<std::string, std::set<std::string>> later_texts;
  std::string kind() const { return field("event"); }
  std::string form() const { return field("form"); }
  std::string field(const std::string& name) const {
    auto it = fields.find(name);
    if (it == fields.end()) return {};
    const std::string& v = it->second;
    return v.size() >= 2 && v.front() == '"' ? v.substr(1, v.size() - 2) : v;
  }
  std::string title() const { return kind() == "window" ? "window " + form() : kind(); }
};

// The members of an event that count for what the user saw.
bool compared(const Event& e, const std::string& member) {
  if (e.kind() == "msgbox") return member == "text";
  if (member == "form" || member == "caption") return true;
  if (member.rfind("controls.", 0) != 0) return false;
  const std::string what = member.substr(member.rfind('.') + 1);
  for (const char* field : {"text", "visible", "enabled", "items", "index", "cells", "row"})
    if (what == field) return true;
  return false;
}

std::optional<std::vector<Event>> read_events(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "mk-transcript-diff: cannot read " << file << "\n";
    return std::nullopt;
  }
  std::vector<Event> events;
  std::map<std::string, std::size_t> open_windows;  // form -> its window event
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Event e{number, line, {}, {}};
    if (!JsonFlattener(line).flatten(e.fields)) {
      std::cerr << file << ":" << number << ": not a JSON object: " << line << "\n";
      return std::nullopt;
    }
    const std::string kind = e.kind();
    if (kind == "text" && open_windows.count(e.form()))
      events[open_windows[e.form()]].later_texts[e.field("control")].insert(e.fields["text"]);
    if (kind == "close") open_windows.erase(e.form());
    if (kind == "window") open_windows[e.form()] = events.size();
    if (kind == "window" || kind == "msgbox") events.push_back(std::move(e));
  }
  return events;
}

// ---- accepted differences ---------------------------------------------------------------------

// One line of the accept file: SCENARIO FORM CONTROL FIELD [later], each of the four may be "*";
// CONTROL "-" stands for the window itself (its caption). With "later" a text is accepted only
// when the sim gave the control that text later while the window was open (a window that works
// from a timer, read from outside at some moment of its work). The rest after "#" is the reason.
struct Rule {
  int line = 0;
  std::string scenario, form, control, field, reason;
  bool later = false;

  bool matches(const std::string& scene, const Event& e, const std::string& member) const {
    std::string control_name = "-", what = member;
    if (member.rfind("controls.", 0) == 0) {
      const std::size_t dot = member.rfind('.');
      control_name = member.substr(9, dot - 9);
      what = member.substr(dot + 1);
    }
    const std::string form_name = e.kind() == "window" ? e.form() : "msgbox";
    return fits(scenario, scene) && fits(form, form_name) && fits(control, control_name) &&
           fits(field, what);
  }
  static bool fits(const std::string& pattern, const std::string& value) {
    return pattern == "*" || pattern == value;
  }
};

std::optional<std::vector<Rule>> read_rules(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << "mk-transcript-diff: cannot read " << file << "\n";
    return std::nullopt;
  }
  std::vector<Rule> rules;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::size_t hash = line.find('#');
    std::istringstream words(line.substr(0, hash));
    Rule r;
    r.line = number;
    if (!(words >> r.scenario)) continue;
    std::string mode, extra;
    if (!(words >> r.form >> r.control >> r.field) || (words >> mode && mode != "later") ||
        (words >> extra)) {
      std::cerr << file << ":" << number << ": want SCENARIO FORM CONTROL FIELD [later]\n";
      return std::nullopt;
    }
    r.later = mode == "later";
    if (hash != std::string::npos) r.reason = line.substr(line.find_first_not_of("# ", hash));
    rules.push_back(r);
  }
  return rules;
}

// ---- the comparison ---------------------------------------------------------------------------

struct Comparison {
  std::string scenario;
  const std::vector<Rule>* rules;

  const Rule* accepted(const Event& sim, const std::string& member,
                       const std::string& wine_value) const {
    for (const Rule& r : *rules)
      if (r.matches(scenario, sim, member) && (!r.later || shown_later(sim, member, wine_value)))
        return &r;
    return nullptr;
  }

  static bool shown_later(const Event& sim, const std::string& member, const std::string& value) {
    if (member.rfind("controls.", 0) != 0 || member.substr(member.rfind('.')) != ".text")
      return false;
    const std::string control = member.substr(9, member.rfind('.') - 9);
    auto it = sim.later_texts.find(control);
    return it != sim.later_texts.end() && it->second.count(value) > 0;
  }

  // The first member in which two events of the same place differ without a rule, or empty.
  std::string first_difference(const Event& sim, const Event& wine) const {
    if (sim.kind() != wine.kind()) return "event";
    std::map<std::string, std::pair<std::string, std::string>> values;
    for (const auto& [member, v] : sim.fields)
      if (compared(sim, member)) values[member].first = v;
    for (const auto& [member, v] : wine.fields)
      if (compared(wine, member)) values[member].second = v;
    if (values["form"].first != values["form"].second) return "form";
    for (const auto& [member, pair] : values) {
      if (pair.first == pair.second) continue;
      if (const Rule* r = accepted(sim, member, pair.second)) {
        std::cout << "  accepted (rule line " << r->line << "): " << sim.title() << " " << member
                  << ": sim " << shown(pair.first) << ", wine " << shown(pair.second) << "\n";
        continue;
      }
      return member;
    }
    return {};
  }

  static std::string shown(const std::string& v) { return v.empty() ? "(missing)" : v; }
};

void print_event(const char* side, const Event* e) {
  if (e)
    std::cout << "  " << side << " line " << e->line << ": " << e->json << "\n";
  else
    std::cout << "  " << side << ": (no further window or message box)\n";
}

int compare(const std::vector<Event>& sim, const std::vector<Event>& wine,
            const Comparison& comparison) {
  const std::size_t n = std::max(sim.size(), wine.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Event* s = i < sim.size() ? &sim[i] : nullptr;
    const Event* w = i < wine.size() ? &wine[i] : nullptr;
    std::string member = s && w ? comparison.first_difference(*s, *w) : "event";
    if (member.empty()) continue;
    std::cout << "transcripts differ at window/message box " << i + 1 << " ("
              << (s ? s->title() : w->title()) << "): " << member << "\n";
    if (s && w && member != "event" && member != "form") {
      const auto value = [&](const Event& e) {
        auto it = e.fields.find(member);
        return it == e.fields.end() ? std::string("(missing)") : it->second;
      };
      std::cout << "  sim:  " << value(*s) << "\n  wine: " << value(*w) << "\n";
    }
    print_event("sim ", s);
    print_event("wine", w);
    return 1;
  }
  std::cout << "transcripts agree: " << n << " windows and message boxes\n";
  return 0;
}

int usage() {
  std::cerr << "usage: mk-transcript-diff [--scenario NAME] [--accept FILE] SIM.jsonl WINE.jsonl\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string scenario = "*", accept_file;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--scenario" || args[i] == "--accept") && i + 1 < args.size())
      (args[i] == "--scenario" ? scenario : accept_file) = args[i + 1], ++i;
    else if (args[i].rfind("--", 0) == 0)
      return usage();
    else
      files.push_back(args[i]);
  }
  if (files.size() != 2) return usage();
  std::vector<Rule> rules;
  if (!accept_file.empty()) {
    auto read = read_rules(accept_file);
    if (!read) return 2;
    rules = std::move(*read);
  }
  const auto sim = read_events(files[0]);
  const auto wine = read_events(files[1]);
  if (!sim || !wine) return 2;
  return compare(*sim, *wine, Comparison{scenario, &rules});
}
