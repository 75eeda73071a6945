#include "app/sim/sim_options.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "app/options/value_options.h"
#include "text/cp1252.h"

namespace mk::sim {
namespace {

using options::Refusal;
using options::text_option;

bool parse_letter(std::string_view text, char& letter) {
  if (text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return true;
}

template <class Int>
bool parse_number(std::string_view text, Int& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "L=VALUE": the letter and what follows the first "=".
bool split_letter(std::string_view text, char& letter, std::string_view& value) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  value = text.substr(eq + 1);
  return parse_letter(text.substr(0, eq), letter);
}

std::string windows_text(std::string_view utf8) { return utf8_to_cp1252(utf8); }

std::vector<options::ValueOption> value_options(SimOptions& o) {
  return {
      {"--drive",
       [&o](std::string_view v) -> Refusal {
         char letter = 0;
         std::string_view folder;
         if (!split_letter(v, letter, folder) || folder.empty())
           return "--drive needs L=DIR, e.g. D=/tmp/drive-d";
         o.drives.emplace_back(letter, std::filesystem::path(std::string(folder)));
         return std::nullopt;
       }},
      text_option("--cwd", "--cwd needs a Windows path, e.g. E:\\MEDIUM",
                  [&o](std::string_view v) { o.cwd = windows_text(v); }),
      {"--free",
       [&o](std::string_view v) -> Refusal {
         char letter = 0;
         std::string_view bytes;
         std::int64_t n = 0;
         if (!split_letter(v, letter, bytes) || !parse_number(bytes, n) || n < 0)
           return "--free needs L=BYTES with a number of bytes, e.g. D=12000000";
         o.free_bytes.emplace_back(letter, n);
         return std::nullopt;
       }},
      text_option("--mutex", "--mutex needs a name, e.g. MKONTOOL.EXE",
                  [&o](std::string_view v) { o.mutexes.push_back(windows_text(v)); }),
      text_option("--locked", "--locked needs a Windows path",
                  [&o](std::string_view v) { o.locked.push_back(windows_text(v)); }),
      text_option("--hidden", "--hidden needs a Windows path",
                  [&o](std::string_view v) { o.hidden.push_back(windows_text(v)); }),
      {"--work-area",
       [&o](std::string_view v) -> Refusal {
         const std::size_t x = v.find_first_of("xX");
         int w = 0;
         int h = 0;
         if (x == std::string_view::npos || !parse_number(v.substr(0, x), w) ||
             !parse_number(v.substr(x + 1), h) || w <= 0 || h <= 0)
           return "--work-area needs WxH in pixels, e.g. 1024x738";
         o.work_area = {0, 0, w, h};
         return std::nullopt;
       }},
      text_option("--temp", "--temp needs a folder", [&o](std::string_view v) { o.temp = v; }),
      text_option("--script", "--script needs a file", [&o](std::string_view v) { o.script = v; }),
      text_option("--transcript", "--transcript needs a file",
                  [&o](std::string_view v) { o.transcript = v; }),
  };
}

}  // namespace

bool parse_sim_options(const std::vector<std::string>& args, SimOptions& out, std::string& error) {
  const options::ReadWords read = options::read_value_options(args, value_options(out));
  // --help and -h may stand anywhere; any other word that no option took is a mistake.
  for (const std::string& word : read.left) {
    if (word != "--help" && word != "-h") {
      error = "unknown argument \"" + word + "\"";
      return false;
    }
    out.help = true;
  }
  if (read.refusal) {
    error = *read.refusal;
    return false;
  }
  return true;
}
std::string sim_usage() {
  return "usage: merakon-setup-sim [--drive L=DIR]... [--cwd PATH] [--free L=BYTES]... "
         "[--mutex NAME]... [--locked PATH]... [--hidden PATH]... [--work-area WxH] "
         "[--temp DIR] [--script FILE] [--transcript FILE] [--help]\n";
}

std::string sim_help() {
  return sim_usage() +
         "\n"
         "Runs MERAKON-Setup on this machine: drive letters are host folders, the user follows a\n"
         "script, time passes virtually, and everything shown is written as a transcript.\n"
         "\n"
         "  --drive L=DIR       map drive letter L (A..Z) to host directory DIR (repeatable);\n"
         "                      a letter that is not mapped is a drive that does not exist\n"
         "  --cwd PATH          current directory at program start, as a Windows path (E:\\ or\n"
         "                      E:\\MEDIUM); it becomes source_dir + \"\\\". Default: C:\\\n"
         "  --free L=BYTES      free bytes reported for drive L (default: the host's figure)\n"
         "  --mutex NAME        a named mutex that exists before the start (repeatable)\n"
         "  --locked PATH       a file another program holds open: opening or creating it for\n"
         "                      writing gives I/O code 32 (repeatable)\n"
         "  --hidden PATH       an entry that carries the hidden attribute (repeatable)\n"
         "  --work-area WxH     the screen's work area in pixels (default 1024x738)\n"
         "  --temp DIR          the host folder that stands for the system's temporary folder,\n"
         "                      where the setup log goes when the target drive cannot take it\n"
         "                      (default: $TMPDIR, else /tmp)\n"
         "  --script FILE       the user's actions, one per line; without it, or once it is\n"
         "                      used up, every waiting window gets Enter (message boxes: OK)\n"
         "  --transcript FILE   write the transcript (JSON lines, UTF-8) to FILE instead of\n"
         "                      standard output\n"
         "  --help              this text\n"
         "\n"
         "Script lines: <window> type <edit> [TEXT] | click <button> | key Enter|Escape|Tab|\n"
         "Shift+Tab|F1|Down|Up|PageDown|PageUp|<letter or digit>|Alt+<letter or digit> |\n"
         "choose <radiogroup> <index> | select <row> | dblclick | close;\n"
         "\"msgbox ok\" for a message box. Blank lines and lines starting with # are ignored.\n"
         "\n"
         "Exit status: the program's own (0 after the end screen, 1 after a fatal file error);\n"
         "125 when the script does not fit what happens, or a line of it is left unused when\n"
         "the program ends; 124 when the run shows no end: more than 10000 windows, or the\n"
         "same window answered by default 1000 times in a row once the script is used up\n"
         "(the message names the window); 70 after an internal error of the runner, or when\n"
         "the transcript cannot be written whole (a full disk, a closed standard output);\n"
         "64 for bad options.\n"
         "\n"
         "The installation's error message \"Probleme bei der Installation;Fehler :S/C<name>\"\n"
         "names the step S: 1 open d_meraD.dat, 2 open d_meraD.000, 3 read its record, 4 read\n"
         "a block, 5 write a block, 6 create a program file or put it in place, 7 a directory\n"
         "outside the format, 8 a damaged medium, as only the checksum list SHA256SUMS can\n"
         "tell: the list leaves out a file the setup reads (C: 0), a file differs from its\n"
         "line (0), bytes the installation does not use cannot be read (the read's code), or\n"
         "the list is malformed (0) or cannot be read (its code). Steps 1 to 7 are the same\n"
         "with the list or without it, and a manual or the initial set that is missing or\n"
         "cannot be read is not copied either way, without a message. Nothing of a previous\n"
         "installation is replaced when the installation stops.\n";
}

}  // namespace mk::sim
