// The text of the setup log (setup_log.h) as plain functions: its lines, its numbers and codes in
// words, and the choice of the earlier runs that a file below its size limit can keep.
//
// A log file is UTF-8 with a byte-order mark and CR LF line ends, so that Notepad shows it as it
// is. It holds runs, oldest first; each run begins with a line that starts with run_marker and
// names the date, and every further line starts with the time of its event ("13:05:09  ...").
// Texts come in as the program holds them, in code page 1252.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mk::setup_log {

inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
inline constexpr std::string_view line_end = "\r\n";
inline constexpr std::string_view run_marker = "===== ";
// The file stays below this size; the oldest runs make room, whole.
inline constexpr std::size_t file_limit = 1'000'000;
// One run at most, in memory and in the file: beyond it the run's oldest lines give way.
inline constexpr std::size_t run_limit = 256 * 1024;
// One line at most, its line end included (a text longer than any the program shows is cut).
inline constexpr std::size_t line_limit = 1024;

// The run's first line: "===== Setup-Lauf vom 15.12.2026, 13:05:09 =====".
std::string run_header(std::string_view date_time);
// "13:05:09  text": the time of a date-time text "15.12.2026 13:05:09" and the text, in UTF-8
// with its line end. Control characters become blanks, so that one event stays one line.
std::string event_line(std::string_view date_time, std::string_view text);

// 52345678912 as "52.345.678.912".
std::string grouped(std::uint64_t n);
// "I/O code 32" in words: "E/A-Code 32 (Datei wird von einem anderen Programm benutzt)"; a
// code without words of its own is named alone.
std::string io_code_text(std::int32_t code);
// A text as the log quotes it: „text“.
std::string quoted(std::string_view text);

// The runs at the end of `text` (a log file's content after its byte-order mark, or only the
// last part of it) that fit into `room` bytes together: the oldest are left out whole, and so is
// whatever comes before the first run (a run cut off by reading only the end of a file).
std::string_view recent_runs(std::string_view text, std::size_t room);

}  // namespace mk::setup_log
