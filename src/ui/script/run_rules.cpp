#include "ui/script/run_rules.h"

#include "text/cp1252.h"
#include "ui/script/script.h"

namespace mk::ui::script {

void RunBounds::window_shown(std::string_view window) {
  if (++windows_ <= most_windows) return;
  throw NoEndInSight("no end in sight: more than " + std::to_string(most_windows) +
                     " windows shown (the last: " + cp1252_to_utf8(window) + ")");
}

void RunBounds::answered_by_default(std::string_view window) {
  if (window != defaulted_) {
    defaulted_ = window;
    defaults_in_a_row_ = 0;
  }
  if (++defaults_in_a_row_ < most_defaults_in_a_row) return;
  throw NoEndInSight("no end in sight: the script is used up and " + cp1252_to_utf8(window) +
                     " has got the default answer " + std::to_string(most_defaults_in_a_row) +
                     " times in a row");
}

void require_script_used_up(const Script& script) {
  const ScriptLine* left = script.peek();
  if (!left) return;
  throw ScriptError("script line " + std::to_string(left->number) + " \"" +
                    cp1252_to_utf8(left->text) +
                    "\": not used, the program ended before a window took it");
}

}  // namespace mk::ui::script
