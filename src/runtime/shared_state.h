// The program-wide shared state: what the windows show and the environment start resets (the
// substitution texts, the help page, the program drive, the exit routine), the setup's source
// folder and the installations its drive scan found, and the master record, plus the small
// routines every module uses. One instance for the whole program run, reached through shared().
// Modules return their outcomes and windows what the user chose; module-own state lives in its
// module.
// reset_shared_state() gives a fresh program state (tests start every case with it).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "formats/master_record.h"
#include "text/short_string.h"

namespace mk {

// A routine without arguments, such as the exit routine or the browser's print routine.
using Routine = std::function<void()>;
void empty_routine();

struct SharedState {
  ShortString<2> program_drive;       // "C:" after the environment start
  Routine exit_routine = empty_routine;
  std::uint16_t help_number = 0;      // help page of the message window being shown
  ShortString<50> error_subst;        // "$$$" texts of the next lookup of their kind
  ShortString<80> question_subst;
  ShortString<50> help_subst;
  ShortString<50> info_subst;
  ShortString<50> caption_subst;

  // The setup's source folder and the installations the drive scan found.
  ShortString<255> source_dir;
  std::uint8_t found_drive_count = 0;
  std::array<ShortString<1>, 10> found_drives{};  // found_drives[0] is the first found

  MasterRecord master_record;  // in-memory copy of STAMM.DAT's record 0
};

// The one shared state of the program run, as platform() is its one platform.
SharedState& shared();

// Everything back to the program's start values (shared state, file mode).
void reset_shared_state();

// The decimal digits of value ("-" when negative), right-aligned in `width` characters when width
// is above 0 (a longer number is never cut); at most 20 characters.
std::string int_to_text(std::int32_t value, std::uint8_t width);
// min(n, 162) blanks.
std::string blanks(std::uint8_t n);
// The application-wide cursor: hourglass for long file work, the arrow again at its end. Nesting
// is not counted: one hourglass_off ends any number of hourglass_on.
void hourglass_on();
void hourglass_off();

}  // namespace mk
