// The command line of merakon-setup-sim: drives, current directory, free space, mutexes, locked
// and hidden entries, the screen's work area, the temporary folder, the script and the transcript.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/form.h"

namespace mk::sim {

inline constexpr int usage_status = 64;  // bad options

struct SimOptions {
  std::vector<std::pair<char, std::filesystem::path>> drives;  // letter upper case
  std::optional<std::string> cwd;                              // a Windows path, code page 1252
  std::vector<std::pair<char, std::int64_t>> free_bytes;
  std::vector<std::string> mutexes;  // code page 1252, like every other Windows name here
  std::vector<std::string> locked;
  std::vector<std::string> hidden;
  ui::Rect work_area{0, 0, 1024, 738};
  std::optional<std::filesystem::path> script;
  std::optional<std::filesystem::path> transcript;
  std::optional<std::filesystem::path> temp;  // the system's temporary folder
  bool help = false;
};

// Options take their value as the next argument or after "=" ("--drive D=/tmp/d",
// "--drive=D=/tmp/d"). Texts arrive in UTF-8 and are kept in code page 1252. False with a
// one-line reason in `error` when an argument does not fit.
bool parse_sim_options(const std::vector<std::string>& args, SimOptions& out, std::string& error);

// The usage line, and the whole help text of --help.
std::string sim_usage();
std::string sim_help();

}  // namespace mk::sim
