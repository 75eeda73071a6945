// The rules of the script language, written once for both scripted users (the headless backend
// and merakon-uidriver): what a script line asks of the window that waits for the user, checked
// against what that window shows, and what the default answer is when the script is used up.
// A backend builds a ShownWindow from what it sees, asks decide() and carries out the action it
// gets; it never checks a line itself, so that both refuse the same lines with the same words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"
#include "ui/script/script.h"

namespace mk::ui::script {

// A control of the waiting window, as far as the rules look at it.
struct ShownControl {
  std::string name;
  Control::Kind kind = Control::Kind::label;
  bool visible = false;
  bool enabled = false;
  int item_count = 0;  // a radio group's items
  int row_count = 0;   // a grid's rows, fixed rows included
  int fixed_rows = 0;
  int row = -1;        // a grid's current row
};

struct ShownWindow {
  std::string form;  // the form's class name; "msgbox" for a message box
  bool message_box = false;
  std::vector<ShownControl> controls;  // in the form's order
};

struct UserAction {
  enum class Verb { ok, type, click, choose, key, close, select, dblclick };
  Verb verb = Verb::ok;
  std::string what;         // the action as the transcript names it ("key Enter")
  std::size_t control = 0;  // type, click, choose, select, dblclick: index in ShownWindow::controls
  std::string text;         // type: the text typed
  int index = 0;            // choose: the item (0-based); select, dblclick: the grid row
  KeyStroke key;            // key
};

// The action that `line` asks of `waiting`. Throws ScriptError when the line names another
// window, an unknown verb or key, a control that is missing, hidden, disabled or of the wrong
// kind, or an item or row the control does not have.
UserAction decide(const ScriptLine& line, const ShownWindow& waiting);

// Throws the ScriptError for a line that the waiting window does not take, and why.
[[noreturn]] void refuse(const ScriptLine& line, std::string_view waiting, std::string_view why);

// The default answer when the script is used up: Enter (on a message box: OK). A window that
// still waits after most_defaults of them in a row, or that one of them did not change at all,
// ends the run with a ScriptError.
inline constexpr int most_defaults = 100;
inline constexpr KeyStroke default_key{key_enter, 0, '\r'};
// Counts one more default for the same waiting window; throws past most_defaults.
void count_default(int& presses, std::string_view waiting);
[[noreturn]] void default_changes_nothing(std::string_view waiting);

}  // namespace mk::ui::script
