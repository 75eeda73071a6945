#include "app/uidriver/driver_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

#include "app/options/value_options.h"
#include "text/cp1252.h"

namespace mk::uidriver {
namespace {

// The words for CLI11, which reads bytes: each UTF-16 unit in UTF-8, a lone surrogate too, so
// that a path or a program's argument comes back exactly as Windows gave it.
std::string word_of(std::wstring_view text) {
  std::string word;
  for (const wchar_t unit : text) append_utf8(word, static_cast<char32_t>(unit));
  return word;
}

std::wstring text_of(std::string_view word) {
  std::wstring text;
  for (std::size_t i = 0; i < word.size();) {
    const auto lead = static_cast<unsigned char>(word[i++]);
    const int follow = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t unit = follow == 0 ? lead : lead & (0x3F >> follow);
    for (int k = 0; k < follow && i < word.size(); ++k)
      unit = (unit << 6) | (static_cast<unsigned char>(word[i++]) & 0x3F);
    text += static_cast<wchar_t>(unit);
  }
  return text;
}

// A text for a message, in UTF-8 as the driver writes every text: what code page 1252 has.
std::string utf8(const std::wstring& text) {
  return cp1252_to_utf8(utf16_to_cp1252(std::u16string(text.begin(), text.end())));
}

bool parse_timeout(std::string_view digits, int& value) {
  if (digits.empty()) return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() && end == digits.data() + digits.size() && value > 0;
}

std::vector<options::ValueOption> value_options(DriverOptions& o) {
  const auto text = [](const char* name, std::optional<std::wstring>& slot) {
    return options::text_option(name, name + std::string(" needs a value"),
                                [&slot](std::string_view value) { slot = text_of(value); });
  };
  return {
      text("--script", o.script),
      text("--transcript", o.transcript),
      text("--cwd", o.cwd),
      text("--screens", o.screens),
      text("--fit-report", o.fit_report),
      {"--timeout-ms",
       [&o](std::string_view value) -> options::Refusal {
         if (parse_timeout(value, o.timeout_ms)) return std::nullopt;
         return "--timeout-ms needs a number of milliseconds above 0";
       }},
  };
}

}  // namespace

bool parse_driver_options(const std::vector<std::wstring>& args, DriverOptions& out,
                          std::string& error) {
  std::vector<std::string> words;
  std::transform(args.begin(), args.end(), std::back_inserter(words),
                 [](const std::wstring& arg) { return word_of(arg); });
  const options::ReadWords read = options::read_value_options(words, value_options(out));
  // The first word that no option took, before the program: --help, which stands whatever
  // follows it, or a mistake.
  const auto program = std::find(read.left.begin(), read.left.end(), "--");
  if (program != read.left.begin()) {
    const std::string& word = read.left.front();
    if (word == "--help") {
      out.help = true;
      return true;
    }
    error = "unknown argument \"" + utf8(text_of(word)) + "\"" +
            (word.starts_with("--") ? "" : " (the program follows \"--\")");
    return false;
  }
  if (read.refusal) {
    error = *read.refusal;
    return false;
  }
  if (program != read.left.end())
    std::transform(std::next(program), read.left.end(), std::back_inserter(out.program), text_of);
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
