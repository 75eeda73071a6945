// The end of the program from the middle of its work (the finish routine, a fatal file error, the
// single-instance guard, Abbrechen in the main window). In-process this is one well-defined
// unwinding to the entry point: end_program throws ProgramEnd, the entry point catches it and ends
// the process with its code. Nothing else catches it (catch (...) blocks rethrow it).
#pragma once

namespace mk {

enum class EndHow { exit, fatal, guard, closed };

struct ProgramEnd {
  int code = 0;
  EndHow how = EndHow::exit;
};

[[noreturn]] inline void end_program(int code, EndHow how) { throw ProgramEnd{code, how}; }

inline const char* end_how_text(EndHow how) {
  switch (how) {
    case EndHow::exit: return "exit";
    case EndHow::fatal: return "fatal";
    case EndHow::guard: return "guard";
    case EndHow::closed: return "closed";
  }
  return "exit";
}

}  // namespace mk
