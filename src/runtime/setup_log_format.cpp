#include "runtime/setup_log_format.h"

#include <algorithm>

#include "platform/io_codes.h"
#include "text/cp1252.h"

namespace mk::setup_log {
namespace {

constexpr std::size_t date_length = 10;  // "15.12.2026"
constexpr std::size_t time_length = 8;   // "13:05:09"

std::string_view date_of(std::string_view date_time) {
  return date_time.size() >= date_length ? date_time.substr(0, date_length) : "??.??.????";
}

std::string_view time_of(std::string_view date_time) {
  return date_time.size() >= time_length ? date_time.substr(date_time.size() - time_length)
                                         : "??:??:??";
}

std::string_view meaning_of(std::int32_t code) {
  switch (code) {
    case io::file_not_found: return "Datei nicht gefunden";
    case io::path_not_found: return "Pfad nicht gefunden";
    case io::too_many_open_files: return "zu viele offene Dateien";
    case io::access_denied: return "Zugriff verweigert";
    case io::write_protected: return "Datentr\xE4ger schreibgesch\xFCtzt";
    case io::not_ready: return "Laufwerk nicht bereit";
    case io::sharing_violation: return "Datei wird von einem anderen Programm benutzt";
    case io::read_past_end: return "Datei zu kurz";
    case io::disk_write_error: return "nicht alles geschrieben";
    case io::disk_full: return "Datentr\xE4ger voll";
    case io::invalid_name: return "ung\xFCltiger Name";
    case io::medium_error: return "Datentr\xE4gerfehler";
    default: return {};
  }
}

// Where a line of `text` starts at `at` with the run marker.
bool run_starts_at(std::string_view text, std::size_t at) {
  return text.substr(at).starts_with(run_marker) && (at == 0 || text[at - 1] == '\n');
}

}  // namespace

std::string run_header(std::string_view date_time) {
  std::string line = std::string(run_marker) + "Setup-Lauf vom " + std::string(date_of(date_time)) +
                     ", " + std::string(time_of(date_time)) + " =====";
  return line + std::string(line_end);
}

std::string event_line(std::string_view date_time, std::string_view text) {
  // Each character of code page 1252 takes at most three bytes in UTF-8.
  constexpr std::size_t most_characters = (line_limit - line_end.size() - time_length - 2) / 3;
  std::string plain(text.substr(0, most_characters));
  std::replace_if(plain.begin(), plain.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
  return std::string(time_of(date_time)) + "  " + cp1252_to_utf8(plain) + std::string(line_end);
}

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return digits;
}

std::string io_code_text(std::int32_t code) {
  std::string text = "E/A-Code " + std::to_string(code);
  if (const std::string_view meaning = meaning_of(code); !meaning.empty())
    text += " (" + std::string(meaning) + ")";
  return text;
}

std::string quoted(std::string_view text) { return "\x84" + std::string(text) + "\x93"; }

std::string_view recent_runs(std::string_view text, std::size_t room) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (run_starts_at(text, at) && text.size() - at <= room) return text.substr(at);
    const std::size_t next = text.find('\n', at);
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  return {};
}

}  // namespace mk::setup_log
