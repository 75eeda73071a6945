// The test as the entry point: end_program unwinds with ProgramEnd to whoever runs the program,
// and a test that runs code which may end it catches that here and looks at how it ended.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "runtime/program_end.h"

namespace mk::test {

// How `body` ended the program; nothing when it returned.
inline std::optional<ProgramEnd> program_end_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end;
  }
  return std::nullopt;
}

// How `body`, which must end the program, ended it; a failure when it returned.
inline ProgramEnd ended_by(const std::function<void()>& body) {
  const std::optional<ProgramEnd> end = program_end_of(body);
  if (!end) ADD_FAILURE() << "the program did not end";
  return end.value_or(ProgramEnd{});
}

}  // namespace mk::test
