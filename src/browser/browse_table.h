// Browse tables: lists of text rows that a module builds in a rows file and shows in the table
// browser (Tbtabfrm, btab.h), which lets the user choose one row. Tables nest up to 100 levels;
// browser.browse_level numbers the current one (0: none). The rows of the current table go
// through the one open rows file, \WMERAKOND\bbb<level> on the program drive, in 177-byte
// records (browse_row.h); browse_row_buffer is the row being built or the row read last.
//
// Building a table:
//   begin_browse_table(50, {}, "Vorhandene Sicherungen");
//   for each row: begin_browse_row(); put_browse_text(1, ...); browser.browse_row_buffer.row_key
//                 = ...; check_io(201, append_browse_row());
//   current_browse_table().current_row = ...;
//   if (show_browse_table(0, 1, 0, 0, 0) == BrowseOutcome::chosen)
//     ... browser.browse_row_buffer.row_key ...
//   end_browse_table();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/typed_file.h"
#include "formats/browse_row.h"
#include "runtime/shared_state.h"
#include "text/short_string.h"

namespace mk {

inline constexpr std::uint8_t max_browse_level = 100;
inline constexpr std::size_t browse_separator_count = 22;
inline constexpr std::size_t rows_file_name_capacity = 40;
inline constexpr std::size_t browse_title_capacity = 164;
inline constexpr char browse_column_mark = '\xB3';  // 179: the separator character in row texts
inline constexpr char browse_underscore_mark = '\xDD';  // 221: shown as "_"

// Separator positions (1-based character positions in the row texts); separators[0] is separator
// 1, and the first 0 ends the list.
using BrowseSeparators = std::array<std::uint8_t, browse_separator_count>;
using BrowseColumnWidths = std::array<std::uint8_t, browse_separator_count>;

struct BrowseTable {
  ShortString<rows_file_name_capacity> rows_file_name;
  std::uint16_t row_count = 0;
  std::uint16_t reserved = 0;     // 1 once the table is started; not used
  std::uint16_t current_row = 0;  // 1-based grid row selected on opening; a choice is written here
  BrowseSeparators separators{};
  BrowseColumnWidths column_widths{};  // column_widths[0] is column 1, in characters
  std::uint8_t column_count = 0;
  std::uint8_t line_length = 0;
  std::uint8_t reserved_byte = 0;
  ShortString<browse_title_capacity> table_title;  // the header line
};

// The browser module's program-wide state. The settings are set for each showing by
// show_browse_table and begin_browse_table, the caption and the tilde switch by the caller; the
// window reads them.
struct BrowserState {
  std::array<BrowseTable, max_browse_level> browse_tables{};  // browse_tables[n - 1]: level n
  std::uint8_t browse_level = 0;  // the current table's level; 0: none, above 100: no table
  BrowseRow browse_row_buffer;
  TypedFile rows_file;  // the current table's rows; open while that table exists

  ShortString<browse_title_capacity> browse_caption;  // the window's caption
  std::uint8_t browse_keep_tilde = 0;  // 1: a row's first "~" is shown rather than blanked

  std::uint8_t browse_select_on = 0;  // 1: rows can be chosen, whole-row highlight, key preview
  std::uint8_t browse_print_on = 0;   // 1: button_druck is enabled
  std::uint8_t browse_lines_on = 0;   // 1: the grid draws its cell lines
  std::uint8_t browse_db_on = 0;      // stored only
  Routine browse_print_routine = empty_routine;  // button_druck
  Routine browse_row_routine = empty_routine;    // a double click when browse_row_routine_on is 1
  std::uint8_t browse_row_routine_on = 0;

  // The descriptor of a level beyond the 100 tables (after program error 9101): such a table
  // has no rows file and takes no rows, so the tables below it stay intact.
  BrowseTable overflow_table{};
};

extern BrowserState browser;

// The table of browser.browse_level; the overflow descriptor when the level is 0 or above 100.
BrowseTable& current_browse_table();
// True when browser.browse_level names one of the 100 tables.
bool browse_level_has_table();

// Pascal's Copy: count characters from the 1-based start; a start below 1 counts as 1, a start
// beyond the end or a count below 1 gives nothing.
std::string copy_text(std::string_view s, int start, int count);

// program_drive + "\WMERAKOND\bbb" + level, cut at 40 characters.
std::string rows_file_path(std::string_view program_drive, int level);

// Starts a table one level up with its rows file created empty (check_io 9101). line_length is
// the width of the table's lines, separators the column separators (the first 0 is replaced by
// line_length + 1), title the header line (its first line_length characters are kept).
void begin_browse_table(std::uint8_t line_length, const BrowseSeparators& separators,
                        std::string_view title);
// Starts the next row of the current table in browse_row_buffer: default colours "1" on "4",
// no style, key 0, 164 blanks with the column mark at every separator.
void begin_browse_row();
// Overwrites the row text from the 1-based position on with the tab-expanded text; the rest of
// the row keeps its place and the row stays at most 164 characters.
void put_browse_text(std::uint8_t position, std::string_view text);
// Replaces each tab by blanks up to the next position 8n + 1; the text stays at most 164.
void expand_tabs(std::string& text);
// Writes browse_row_buffer behind the rows of the current table's rows file; the I/O result, for
// the caller's check_io.
[[nodiscard]] int append_browse_row();
// How a showing of the current table ended.
enum class BrowseOutcome {
  chosen,     // a row was chosen: it is in browse_row_buffer, its number in current_row
  left,       // the window was left without a choice
  not_shown,  // there was nothing to show: "Keine Information vorhanden"
};

// Shows the current table in Tbtabfrm (or "Keine Information vorhanden" for an empty one, or one
// beyond the 100). help 0 with select 1 gives the help page 962.
BrowseOutcome show_browse_table(std::uint16_t help, std::uint8_t select, std::uint8_t print,
                                std::uint8_t lines, std::uint8_t db);
// Closes the current table and reopens the rows file of the one below (check_io 9102).
void end_browse_table();

// Closes the current rows file if it is open, whatever comes of it: the program is ending
// (finish_setup).
void close_rows_file();
// Closes the rows file and forgets every table: a fresh program state for tests.
void reset_browse_tables();

}  // namespace mk
