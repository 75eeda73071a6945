// The scripted user of merakon-setup-sim (the headless backend) and of merakon-uidriver (the real
// windows): one action per line, each naming the window (form class, or "msgbox") that must be
// waiting for the user when the line is taken:
//
//   Tsetupfrm type Edit1 D        Tsetupfrm click k_ok          Tinfofrm key F1
//   Tsetupzeiglwsfrm choose RadioGroup1 1                       Tbtabfrm select 2
//   Tbtabfrm dblclick             Tbtabfrm close                msgbox ok
//   Tfragefrm key Shift+Tab       Tfragefrm key N               Tinfofrm key Alt+A
//
// Keys: Enter, Escape, Tab, Shift+Tab, F1, Up, Down, PageUp, PageDown, a letter or a digit (the
// key alone, which types that character in lower case), and Alt+ a letter or a digit.
//
// Blank lines and lines starting with "#" are ignored; a "#" after blanks starts a comment. The
// file is UTF-8; the lines are kept in code page 1252, the program's own text.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mk::ui::script {

// A script that does not fit what happens. The message is one line naming the script line, the
// window that was waiting and the action.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int script_error_status = 125;

struct ScriptLine {
  int number = 0;    // 1-based line of the file
  std::string text;  // without comment and surrounding blanks
};

// One line taken apart. `what` is the action as the transcript names it ("key Enter").
struct ScriptAction {
  std::string window;
  std::string verb;
  std::string target;    // the control of type, click and choose
  std::string argument;  // the typed text, the key, the item or row number
  std::string what;
};

ScriptAction parse_action(const ScriptLine& line);

// A key a script names: its virtual key code (ui::Key), the modifiers held (ui::modifier), and the
// character it types when the key itself is not consumed ('\0': none).
struct KeyStroke {
  int key = 0;
  unsigned modifiers = 0;
  char ch = '\0';
};

// False for a name the script language does not know.
bool parse_key(std::string_view name, KeyStroke& out);

class Script {
 public:
  Script() = default;
  static Script parse(std::string_view utf8);

  // The next line, or nullptr when the script is used up.
  const ScriptLine* take();
  // The line take() would give, left in the script.
  const ScriptLine* peek() const { return used_up() ? nullptr : &lines_[next_]; }
  bool used_up() const { return next_ >= lines_.size(); }

 private:
  std::vector<ScriptLine> lines_;
  std::size_t next_ = 0;
};

}  // namespace mk::ui::script
