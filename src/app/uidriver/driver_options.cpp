#include "app/uidriver/driver_options.h"

#include <algorithm>
#include <charconv>

#include "text/cp1252.h"

namespace mk::uidriver {
namespace {

std::string utf8(const std::wstring& text) {
  return cp1252_to_utf8(utf16_to_cp1252(std::u16string(text.begin(), text.end())));
}

bool parse_timeout(const std::wstring& text, int& value) {
  const std::string digits = utf8(text);
  if (digits.empty()) return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() && end == digits.data() + digits.size() && value > 0;
}

// The option's slot for a text value, or nullptr for an unknown option.
std::optional<std::wstring>* text_slot(DriverOptions& o, const std::wstring& name) {
  if (name == L"--script") return &o.script;
  if (name == L"--transcript") return &o.transcript;
  if (name == L"--cwd") return &o.cwd;
  if (name == L"--screens") return &o.screens;
  if (name == L"--fit-report") return &o.fit_report;
  return nullptr;
}

}  // namespace

bool parse_driver_options(const std::vector<std::wstring>& args, DriverOptions& out,
                          std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    if (arg == L"--") {
      out.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg == L"--help") {
      out.help = true;
      return true;
    }
    const std::size_t eq = arg.find(L'=');
    const std::wstring name = arg.substr(0, eq);
    const bool is_text = text_slot(out, name) != nullptr;
    if (!is_text && name != L"--timeout-ms") {
      error = "unknown argument \"" + utf8(arg) + "\"" +
              (arg.rfind(L"--", 0) == 0 ? "" : " (the program follows \"--\")");
      return false;
    }
    std::wstring value;
    if (eq != std::wstring::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = utf8(name) + " needs a value";
      return false;
    }
    if (is_text) {
      if (value.empty()) {
        error = utf8(name) + " needs a value";
        return false;
      }
      *text_slot(out, name) = value;
    } else if (!parse_timeout(value, out.timeout_ms)) {
      error = "--timeout-ms needs a number of milliseconds above 0";
      return false;
    }
  }
  if (out.program.empty()) {
    error = "no program to start (give it after \"--\")";
    return false;
  }
  return true;
}

std::string driver_usage() {
  return "usage: merakon-uidriver.exe [--script FILE] [--transcript FILE] [--cwd PATH] "
         "[--screens DIR] [--fit-report FILE] [--timeout-ms N] [--help] -- PROGRAM.exe "
         "[ARGS...]\n";
}

std::string driver_help() {
  return driver_usage() +
         "\n"
         "Starts PROGRAM with ARGS, plays a script against its real windows as a user would\n"
         "(window messages to the controls the program names) and writes everything shown as a\n"
         "transcript, in the language and schema of merakon-setup-sim.\n"
         "\n"
         "  --script FILE       the user's actions, one per line; without it, or once it is\n"
         "                      used up, every waiting window gets Enter (message boxes: OK)\n"
         "  --transcript FILE   write the transcript (JSON lines, UTF-8) to FILE instead of\n"
         "                      standard output\n"
         "  --cwd PATH          the program's current folder at its start (a Windows path)\n"
         "  --screens DIR       save a PNG of every window when it is first shown:\n"
         "                      NN-<FormClass>.png, message boxes NN-msgbox.png\n"
         "  --fit-report FILE   measure every label's, static text's and button's text with\n"
         "                      the control's own font whenever a window is read, and write\n"
         "                      each text that does not show whole to FILE, one line each\n"
         "                      (an empty FILE: every text fits)\n"
         "  --timeout-ms N      give up when nothing changes for N ms (default 20000): the\n"
         "                      program is ended and the transcript's end says \"timeout\"\n"
         "  --help              this text\n"
         "\n"
         "Exit status: the program's own; 125 when the script does not fit what happens, or a\n"
         "line of it is left unused when the program ends; 124 after a timeout, or when the run\n"
         "shows no end: more than 10000 windows, or the same window answered by default 1000\n"
         "times in a row once the script is used up (the message names the window); 70 after\n"
         "an internal error of the driver; 64 for bad options.\n";
}

std::wstring command_line(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    // Backslashes are literal except before a quote: there they are doubled, and the quote is
    // escaped.
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace mk::uidriver
