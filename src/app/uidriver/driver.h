// The UI driver's run: starts the program, watches its windows, plays the script on the window
// that waits for the user (or the default: Enter, message boxes OK) and writes the transcript in
// the schema of merakon-setup-sim.
//
// A form waits when its modal run marks its window as waiting and the mark is still the same
// one poll later (the program did nothing in between, and no timer of a shown window is left to
// fire). A message box waits when it is enabled, unchanged over two polls and the program is
// idle. The rules of the script language (ui/script/user_action.h) decide what a line does and
// refuse, with a ScriptError, a line that does not fit, exactly as in the simulator;
// the run keeps the same bounds and wants its script used up (run_rules.h).
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "app/uidriver/driver_options.h"
#include "app/uidriver/fit_check.h"
#include "app/uidriver/window_reader.h"
#include "ui/script/run_rules.h"
#include "ui/script/script.h"
#include "ui/script/transcript.h"
#include "ui/script/user_action.h"

namespace mk::uidriver {

class Driver {
 public:
  Driver(const DriverOptions& options, ui::script::Script script, std::ostream& transcript);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Every window read is also measured by the fit check (fit_check.h).
  void check_fit_with(FitCheck& fit) { fit_ = &fit; }
  // Starts the program; false with the reason (UTF-8) when it cannot be started.
  bool start(std::string& error);
  // Runs to the program's end and returns the exit status (its code, or timeout_status).
  int run();
  // Ends the program at once (after a script error).
  void stop();

 private:
  struct Seen {
    WindowState state;
    int polls = 0;
    bool photographed = false;
    std::uintptr_t mark = 0;       // the waiting mark of this poll
    std::uintptr_t last_mark = 0;  // and of the poll before
  };
  using Clock = std::chrono::steady_clock;

  void survey();
  void forget_closed(const std::vector<HWND>& shown);
  void follow_texts(Seen& seen, const WindowState& now);
  Seen* waiting_window();
  void act(Seen& waiting);
  void perform(const ui::script::ScriptLine& line, Seen& waiting);
  void click_grid_row(const ui::script::ScriptLine& line, const ui::script::UserAction& act,
                      const WindowState& w);
  void apply_default(Seen& waiting);
  void photograph(Seen& seen);
  std::string signature() const;

  void write_window(const WindowState& w);
  void write(const ui::script::JsonObject& event);
  void changed() { last_change_ = Clock::now(); }

  const DriverOptions& options_;
  FitCheck* fit_ = nullptr;
  ui::script::Script script_;
  ui::script::RunBounds bounds_;
  std::ostream& out_;
  ui::script::Transcript transcript_;
  PROCESS_INFORMATION process_{};
  std::map<HWND, Seen> seen_;
  std::vector<HWND> order_;  // the seen windows, in the order they were first seen
  std::map<HWND, std::uintptr_t> acted_;  // the wait (mark) last acted on, per window
  int shots_ = 0;
  long long events_ = 0;
  Clock::time_point last_change_;
  // The default that must change something before the same window waits again.
  HWND default_window_ = nullptr;
  long long default_events_ = 0;
  std::string default_signature_;
  int defaults_in_a_row_ = 0;
};

}  // namespace mk::uidriver
