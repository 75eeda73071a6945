// The rules a scripted run keeps, the same for merakon-setup-sim and merakon-uidriver, so that
// both end a run alike (the end-to-end parity relies on it):
// - A run ends after at most most_windows windows (message boxes included), and when one window
//   (its form class, or "msgbox") has got the default answer most_defaults_in_a_row times in a
//   row once the script was used up: a program that keeps asking would otherwise run, and write
//   its transcript, for ever. Such a run ends with exit status 124 (NoEndInSight).
// - A script line that no window took when the program ended is an error (exit status 125,
//   ScriptError): the run went otherwise than its script expected.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/script/script.h"

namespace mk::ui::script {

inline constexpr int no_end_status = 124;

// A run stopped by the bounds below. The message names the window.
class NoEndInSight : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RunBounds {
 public:
  static constexpr std::uint64_t most_windows = 10'000;
  static constexpr std::uint64_t most_defaults_in_a_row = 1'000;

  // A window was shown (a form's class name, or "msgbox"). Throws NoEndInSight past the bound.
  void window_shown(std::string_view window);
  // The waiting window got the default answer because the script is used up. Throws NoEndInSight
  // when the same window has got it most_defaults_in_a_row times in a row.
  void answered_by_default(std::string_view window);

 private:
  std::uint64_t windows_ = 0;
  std::string defaulted_;  // the window of the last default answers
  std::uint64_t defaults_in_a_row_ = 0;
};

// Throws ScriptError naming the first line the run did not use, when there is one: called when
// the program has ended.
void require_script_used_up(const Script& script);

}  // namespace mk::ui::script
