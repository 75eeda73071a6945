// merakon-kit, the makers' tool: builds, lists, verifies and extracts installation packages;
// compiles, dumps and checks message catalogs; creates, lists, verifies and restores backup sets;
// builds a data folder from a description; shows master records. run_kit is the whole program
// behind main(), so that tests run it in-process with their own streams.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace mk::kit {

// args: the words after the program name. Returns the exit status (0, 1 or 2).
int run_kit(std::span<const std::string> args, std::ostream& out, std::ostream& err,
            bool progress_on_err);

}  // namespace mk::kit
