// The command line of merakon-uidriver: the script, the transcript, the program's start folder,
// the screenshot folder, the report of texts that do not fit their controls, the time without any
// change after which the run is given up, and the program to start with its arguments
// (everything after "--").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mk::uidriver {

inline constexpr int usage_status = 64;    // bad options
inline constexpr int timeout_status = 124;  // nothing changed for too long
inline constexpr int internal_error_status = 70;

struct DriverOptions {
  std::optional<std::wstring> script;
  std::optional<std::wstring> transcript;
  std::optional<std::wstring> cwd;
  std::optional<std::wstring> screens;
  std::optional<std::wstring> fit_report;
  int timeout_ms = 20000;
  std::vector<std::wstring> program;  // the program and its arguments
  bool help = false;
};

// Options take their value as the next argument or after "=" ("--cwd E:\", "--cwd=E:\"). False
// with a one-line reason (UTF-8) in `error` when an argument does not fit.
bool parse_driver_options(const std::vector<std::wstring>& args, DriverOptions& out,
                          std::string& error);

std::string driver_usage();
std::string driver_help();

// The command line CreateProcessW takes for these arguments, quoted as the C runtime splits it.
std::wstring command_line(const std::vector<std::wstring>& args);

}  // namespace mk::uidriver
