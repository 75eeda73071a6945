/*
 * Turns one script line into a UserAction by checking it against a ShownWindow, and builds the
 * ScriptError texts for lines that are refused and for default answers that get nowhere. decide()
 * parses the line, checks that it names the waiting window, then picks the verb's branch; a
 * Decision object holds the line, the window and the parsed action so each check can refuse with
 * the same context. Every refusal ends in refuse(), so the messages share one shape, and each text
 * from the script or the window is converted from code page 1252 to UTF-8 first.
 */
#include "ui/script/user_action.h"

#include <algorithm>

#include "text/cp1252.h"

namespace mk::ui::script {

void refuse(const ScriptLine& line, std::string_view waiting, std::string_view why) {
  throw ScriptError("script line " + std::to_string(line.number) + " \"" +
                    cp1252_to_utf8(line.text) + "\": " + cp1252_to_utf8(why) + " (waiting: " +
                    cp1252_to_utf8(waiting) + ")");
}

namespace {

// At most nine digits: the number always fits an int.
bool all_digits(std::string_view s) {
  // Signs, spaces and the empty string fail, so std::stoi in Decision::number is only reached with
  // plain digits and never throws.
  return !s.empty() && s.size() <= 9 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks a line against one waiting window and fills in the action it asks for.
class Decision {
 public:
  // Only references are kept, so a Decision must not outlive the line, window and action it was
  // built from, as in decide().
  Decision(const ScriptLine& line, const ShownWindow& waiting, const ScriptAction& a)
      : line_(line), waiting_(waiting), a_(a) {}

  [[noreturn]] void refuse(std::string_view why) const {
    script::refuse(line_, waiting_.form, why);
  }

  void no_argument() const {
    if (!a_.argument.empty()) refuse("unexpected \"" + a_.argument + "\"");
  }

  // what_it_needs becomes the whole refusal text, so each caller passes the hint the script writer
  // should see.
  int number(std::string_view what_it_needs) const {
    if (!all_digits(a_.argument)) refuse(what_it_needs);
    return std::stoi(a_.argument);
  }

  // The control the line names, of the kind its verb needs, and able to take the user's action.
  std::size_t usable_control(Control::Kind kind, std::string_view kind_name) const {
    const std::string& name = a_.target;
    // The checks run in this order: a name is given, a control has it, its kind fits the verb, it
    // is visible, it is enabled; the first failing one gives the message.
    if (name.empty()) refuse(a_.verb + " needs a control");
    const auto& controls = waiting_.controls;
    const auto c = std::find_if(controls.begin(), controls.end(),
                                [&](const ShownControl& s) { return s.name == name; });
    if (c == controls.end()) refuse("no control " + name + " in " + waiting_.form);
    if (c->kind != kind) refuse(name + " is not " + std::string(kind_name));
    if (!c->visible) refuse(name + " is hidden");
    if (!c->enabled) refuse(name + " is disabled");
    // The index is the iterator's distance from the start; with two controls of the same name, the
    // first one in the form's order is taken.
    return static_cast<std::size_t>(c - controls.begin());
  }

  // The grid the user acts on in a window: its first visible one.
  std::size_t usable_grid() const {
    const auto& controls = waiting_.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ShownControl& c = controls[i];
      // Hidden grids are passed over, but the first visible grid ends the search: when it is
      // disabled the line is refused even if a later grid is enabled.
      if (c.kind != Control::Kind::grid || !c.visible) continue;
      if (!c.enabled) refuse(c.name + " is disabled");
      return i;
    }
    refuse(waiting_.form + " has no grid");
  }

  const ShownControl& control(std::size_t index) const { return waiting_.controls[index]; }

 private:
  const ScriptLine& line_;
  const ShownWindow& waiting_;
  const ScriptAction& a_;
};

}  // namespace

UserAction decide(const ScriptLine& line, const ShownWindow& waiting) {
  const ScriptAction a = parse_action(line);
  const Decision check(line, waiting, a);
  // The window name is checked before anything else, so a wrong window is reported even for a
  // message box.
  if (a.window != waiting.form) check.refuse(a.window + " is not the window waiting");
  UserAction act;
  act.what = a.what;
  using Verb = UserAction::Verb;
  if (waiting.message_box) {
    // On a message box only the action's `what` counts; any verb spelled as "ok" is accepted and
    // anything else refused.
    if (a.what != "ok") check.refuse("a message box takes only \"ok\"");
    act.verb = Verb::ok;
  } else if (a.verb == "type") {
    act.verb = Verb::type;
    act.control = check.usable_control(Control::Kind::edit, "an edit");
    act.text = a.argument;
  } else if (a.verb == "click") {
    act.verb = Verb::click;
    act.control = check.usable_control(Control::Kind::button, "a button");
    check.no_argument();
  } else if (a.verb == "choose") {
    act.verb = Verb::choose;
    act.control = check.usable_control(Control::Kind::radio_group, "a radio group");
    act.index = check.number("choose needs an item number (0-based)");
    // The bound is the item count the window shows: with 3 items, "choose 3" is refused and 0 to 2
    // are taken.
    if (act.index >= check.control(act.control).item_count)
      check.refuse(a.target + " has no item " + a.argument);
  } else if (a.verb == "key") {
    act.verb = Verb::key;
    if (!parse_key(a.argument, act.key)) check.refuse("unknown key \"" + a.argument + "\"");
  } else if (a.verb == "close") {
    act.verb = Verb::close;
    check.no_argument();
  } else if (a.verb == "select") {
    act.verb = Verb::select;
    act.control = check.usable_grid();
    const ShownControl& grid = check.control(act.control);
    const int data_row = check.number("select needs a row number (1-based)");
    // Rows count from 1 below the fixed rows: with row_count 5 and fixed_rows 1, rows 1 to 4 are
    // valid, and "select 2" gives index 1 + 2 - 1 = 2.
    if (data_row < 1 || data_row > grid.row_count - grid.fixed_rows)
      check.refuse(grid.name + " has no row " + a.argument);
    act.index = grid.fixed_rows + data_row - 1;
  } else if (a.verb == "dblclick") {
    act.verb = Verb::dblclick;
    act.control = check.usable_grid();
    check.no_argument();
    // A double click takes no row number; it acts on the row the grid shows as current.
    act.index = check.control(act.control).row;
  } else {
    check.refuse("unknown action \"" + a.verb + "\"");
  }
  return act;
}

namespace {
const std::string default_prefix = "script used up: the default \"key Enter\" ";

std::string waiting_note(std::string_view waiting) {
  return " (waiting: " + cp1252_to_utf8(waiting) + ")";
}
}  // namespace

void count_default(int& presses, std::string_view waiting) {
  // The count is raised before the test, so with most_defaults at 100 the first 100 presses pass
  // and the 101st throws.
  if (++presses <= most_defaults) return;
  throw ScriptError(default_prefix + "has not ended the window after " +
                    std::to_string(most_defaults) + " presses" + waiting_note(waiting));
}

// Always throws; nothing is counted.
void default_changes_nothing(std::string_view waiting) {
  throw ScriptError(default_prefix + "changes nothing" + waiting_note(waiting));
}

}  // namespace mk::ui::script
