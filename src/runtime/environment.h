// The environment start and the common policy for file errors. start_environment makes the runtime
// usable (installation folder, message catalog, shared state, free space); check_io ends the
// program on a file step that failed where the module does not handle the failure itself;
// program_error reports a broken internal limit and returns.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/shared_state.h"

namespace mk {

inline constexpr std::int64_t required_free_bytes = 12'000'000;
// The exit code of the orderly end after a fatal file error: any failure code would do; 0 is the
// code of a completed run, so 1 tells a calling script that this run did not complete.
inline constexpr int fatal_exit_code = 1;

// What the environment start came to. A start that fails has shown its message already.
struct EnvironmentStart {
  bool ok = false;  // the runtime is ready
  int io_code = 0;  // the search for the installation folder or the catalog's open that failed
};

// catalog_file: where the message catalog lies when not at \WMERAKOND\TDB\text.txt (the setup's
// new catalog before it is put in place).
EnvironmentStart start_environment(Routine exit_routine, const std::string& catalog_file = {});
// The I/O result of a file step that the module does not handle itself: a nonzero one ends the
// program through fatal_io_error(step, code). Returns only on success.
void check_io(std::int32_t step, int code);
// Reports the failed step and its code, records them in the master record, calls the exit routine
// and ends the program in the orderly way (exit code fatal_exit_code).
[[noreturn]] void fatal_io_error(std::int32_t step, std::int32_t code);
// Reports the number in a window without title, records it in the master record, calls the exit
// routine and returns.
void program_error(std::int32_t number);

// Routines that run at the orderly end of the program, each once, the last registered first. The
// orderly end runs them; so does the entry point when the program ends through its main window.
void register_exit_routine(Routine routine);
void run_exit_routines();
// Forgets registered routines: a fresh program state for tests.
void reset_environment();

}  // namespace mk
