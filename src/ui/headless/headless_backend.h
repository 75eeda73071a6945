// The blind backend of the form model: it renders nothing, takes the user's actions from a
// script, lets time pass virtually and writes the transcript.
//
// Features: window, text, message box, tone, action and close events (transcript.h); the
// scripted user: type, click, choose, key (a real key press: its key up goes to the window
// active when the key is released), close and "msgbox ok", further verbs through add_action;
// the keys of the script language (script.h) with their modifiers and typed characters; the
// defaults when the script is used up (Enter; message boxes: OK); virtual time with timers;
// recorded tones; the cursor and a fixed work area; grids: their cells and current row in the
// window event, "select N" (data row N, 1-based) and "dblclick" (on the current row), and the
// painting of the cells in view (paint_grids).
//
// A window waits for the user when it runs modally and no timer of a shown window is left to
// fire; only then is a script line taken, and the script language's rules (script/user_action.h)
// say what it does. A line that does not fit (another window waits, an unknown control, a
// disabled button, ...) throws ScriptError, which unwinds every run to the entry point; so does a
// default that cannot end the wait. A run past the bounds of run_rules.h throws NoEndInSight the
// same way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.h"
#include "ui/grid.h"
#include "ui/script/run_rules.h"
#include "ui/script/script.h"
#include "ui/script/transcript.h"
#include "ui/script/user_action.h"

namespace mk::ui::headless {

// Thrown by the check of an added action to refuse a line (a row out of range, ...).
class ActionRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HeadlessOptions {
  Rect work_area{0, 0, 1024, 738};
  std::uint32_t start_tick = 0;  // the tick counter's value at the start
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(std::ostream& transcript, script::Script script, HeadlessOptions options = {});

  void form_created(Form& f) override;
  void form_presented(Form& f) override;
  void run_modal(Form& f) override;
  void form_destroyed(Form& f) override;
  void form_changed(Form& f, Change what) override;
  void control_changed(Control& c, Change what) override;
  void timer_changed(Timer& t) override;
  // One round of messages: pending key events, then one millisecond passes and due timers fire.
  void process_messages() override;
  void message_box(const std::string& text, const std::string& caption) override;
  void set_cursor(Cursor c) override { cursor_ = c; }
  Rect work_area() override { return options_.work_area; }

  // The platform's millisecond tick counter (32 bits, wrapping).
  std::uint32_t tick_count() const;
  // A tone is recorded, and its time passes without messages (the beep blocks).
  void record_tone(unsigned hz, unsigned ms);
  // Time passes without messages: the program waits without looking at its windows.
  void let_time_pass(unsigned ms) { now_ += ms; }
  // The transcript's last line, written by the entry point.
  void write_end(int code, std::string_view how);
  // The script as far as the run has taken it (require_script_used_up at the program's end).
  const script::Script& script() const { return script_; }
  script::Transcript& transcript() { return transcript_; }
  Cursor cursor() const { return cursor_; }

  // A verb of the test's own ("tab"): check throws ActionRefused when the line does not fit the
  // waiting window; perform acts. An added verb takes the place of the language's verb of that
  // name; a verb added again is replaced.
  struct FormAction {
    std::function<void(Form& waiting, const std::string& argument)> check;
    std::function<void(Form& waiting, const std::string& argument)> perform;
  };
  void add_action(std::string verb, FormAction action);

  // What the last painting of a grid drew, cell by cell (for tests of owner-drawn grids).
  struct DrawnText {
    const Grid* grid = nullptr;
    int col = 0;
    int row = 0;
    int x = 0;
    int y = 0;
    std::string text;
    Color brush = 0;
    Color font = 0;
    unsigned style = 0;
  };
  const std::vector<DrawnText>& last_painting() const { return painted_; }

 private:
  struct Armed {
    Timer* timer;
    std::uint64_t due;
    std::uint64_t order;
  };
  struct PendingKey {
    bool up;
    int key;
    char ch;
    bool alt;
  };

  void perform(const script::ScriptLine& line, Form& waiting);
  bool perform_added(const script::ScriptLine& line, Form& waiting);
  void carry_out(const script::UserAction& act, Form& waiting);
  void apply_default(Form& waiting, int& defaults);
  void press_key(const script::KeyStroke& stroke);
  void deliver_keys();
  bool fire_next_timer(std::uint64_t waiting_since, const std::string& waiting);
  void fire_due_timers();
  void fire(Armed& armed);
  void arm(Timer& t);
  void disarm(const Timer& t);
  bool presented(const Form& f) const;
  // Grids are painted as a screen paints them: when the message loop is idle after their window
  // was shown or their current row, scroll position or cells changed. Each painting draws every
  // cell in view through the grid's owner drawing.
  void mark_for_painting(Grid& g);
  void paint_grids();

  script::Transcript transcript_;
  script::Script script_;
  script::RunBounds bounds_;
  HeadlessOptions options_;
  Cursor cursor_ = Cursor::standard;
  std::uint64_t now_ = 0;  // virtual milliseconds since the start
  std::uint64_t next_order_ = 0;
  std::uint64_t changes_ = 0;  // every change the model reports; tells a default that did nothing
  std::vector<Armed> armed_;
  std::vector<PendingKey> pending_;
  std::vector<const Form*> presented_;
  std::map<const Control*, std::string> last_text_;
  std::vector<std::pair<std::string, FormAction>> actions_;
  std::vector<Grid*> unpainted_;
  std::vector<DrawnText> painted_;
};

}  // namespace mk::ui::headless
