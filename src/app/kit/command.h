// One sub-command of merakon-kit: its words, its help, the options it takes and its routine.
// kit.cpp holds the table of all of them and parses the command line against it (CLI11).
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/console.h"

namespace mk::kit {

struct Command;

struct Invocation {
  const Command* command = nullptr;
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;  // "--out" -> its value
  std::vector<std::string> excludes;                        // --exclude, in their order
  bool force = false;                                       // --force: outputs may be replaced

  // The option's value, or nullptr when it was not given.
  const std::string* option(std::string_view name) const;
};

using CommandRoutine = int (*)(const Invocation&, Console&);

struct OptionSpec {
  enum Kind { value, flag, list };
  std::string_view name;        // "--out"
  std::string_view value_name;  // "DIR"; empty for a flag
  std::string_view help;
  Kind kind = value;
  bool required = false;
};

struct Command {
  std::string_view group;     // "package"
  std::string_view name;      // "build"
  std::string_view synopsis;  // the arguments after "merakon-kit package build"
  std::string_view summary;   // one line for the overview
  std::string_view help;      // the rest of --help: what it does and what it checks
  std::span<const OptionSpec> options;
  std::size_t min_positional = 0;
  std::size_t max_positional = 0;
  CommandRoutine run = nullptr;
};

// Reports a usage problem of the invoked command with its synopsis; returns exit_usage.
int usage_error(const Invocation& call, Console& console, std::string_view what);

}  // namespace mk::kit
