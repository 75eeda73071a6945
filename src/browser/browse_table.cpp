#include "browser/browse_table.h"

#include <algorithm>
#include <span>

#include "browser/btab.h"
#include "formats/product_files.h"
#include "platform/io_codes.h"
#include "runtime/environment.h"
#include "runtime/messages_in_use.h"
#include "ui/form.h"

namespace mk {

BrowserState browser;

namespace {

constexpr std::uint8_t highest_countable_level = 255;

void set_column_layout(BrowseTable& table, std::uint8_t line_length) {
  // A line of 255 characters would need the end mark 256; 255 lies beyond every row text anyway.
  const auto end_mark = static_cast<std::uint8_t>(line_length < 255 ? line_length + 1 : 255);
  table.column_count = static_cast<std::uint8_t>(browse_separator_count);
  for (std::size_t i = 0; i < browse_separator_count; ++i) {
    if (table.separators[i] == 0) {
      table.separators[i] = end_mark;
      table.column_count = static_cast<std::uint8_t>(i + 1);
      break;
    }
  }
  int previous = 0;
  for (std::size_t i = 0; i < table.column_count; ++i) {
    // Separators out of order would give a negative width: such a column is empty.
    const int width = table.separators[i] - previous - 1;
    table.column_widths[i] = static_cast<std::uint8_t>(std::clamp(width, 0, 255));
    previous = table.separators[i];
  }
}

}  // namespace

std::string copy_text(std::string_view s, int start, int count) {
  if (start < 1) start = 1;
  if (count < 1 || start > static_cast<int>(s.size())) return {};
  return std::string(
      s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

BrowseTable& current_browse_table() {
  if (!browse_level_has_table()) return browser.overflow_table;
  return browser.browse_tables[browser.browse_level - 1u];
}

bool browse_level_has_table() {
  return browser.browse_level >= 1 && browser.browse_level <= max_browse_level;
}

std::string rows_file_path(std::string_view program_drive, int level) {
  return cut(std::string(program_drive) + std::string(installation_folder) +
                 std::string(rows_file_prefix) + std::to_string(level),
             rows_file_name_capacity);
}

void begin_browse_table(std::uint8_t line_length, const BrowseSeparators& separators,
                        std::string_view title) {
  browser.rows_file.close_silently();
  browser.browse_print_routine = empty_routine;
  browser.browse_row_routine = empty_routine;
  browser.browse_row_routine_on = 0;

  if (browser.browse_level < highest_countable_level) ++browser.browse_level;
  if (browser.browse_level > max_browse_level) program_error(9101);

  BrowseTable& table = current_browse_table();
  table = BrowseTable{};
  table.reserved = 1;
  table.current_row = 1;
  table.table_title = cut(title, line_length);
  table.line_length = line_length;
  table.separators = separators;
  set_column_layout(table, line_length);
  if (!browse_level_has_table()) return;  // beyond the 100 tables: no rows file

  table.rows_file_name = rows_file_path(shared().program_drive, browser.browse_level);
  check_io(9101, browser.rows_file.create(table.rows_file_name.str(), browse_row_size));
}

void begin_browse_row() {
  BrowseTable& table = current_browse_table();
  if (browse_level_has_table() && table.row_count < 0xFFFF) ++table.row_count;
  BrowseRow& row = browser.browse_row_buffer;
  row = BrowseRow{};
  row.text_color = "1";
  row.back_color = "4";
  std::string text = blanks(164);
  for (std::uint8_t separator : table.separators) {
    if (separator == 0) break;
    // blanks(164) gives 162 characters: a mark beyond them is not part of the text.
    if (separator <= text.size()) text[separator - 1u] = browse_column_mark;
  }
  row.row_text = text;
}

void put_browse_text(std::uint8_t position, std::string_view text) {
  std::string piece = cut(text, browse_row_text_capacity);
  expand_tabs(piece);
  const std::string row = browser.browse_row_buffer.row_text.str();
  const int length = static_cast<int>(piece.size());
  const std::string result = copy_text(row, 1, position - 1) + piece +
                             copy_text(row, position + length, 255);
  browser.browse_row_buffer.row_text = cut(result, browse_row_text_capacity);
}

void expand_tabs(std::string& text) {
  if (text.size() > browse_row_text_capacity) text.resize(browse_row_text_capacity);
  for (std::size_t at = text.find('\t'); at != std::string::npos; at = text.find('\t')) {
    text[at] = ' ';
    const std::size_t p = at + 1;
    for (std::size_t k = 0; (p + k) % 8 != 0; ++k) {
      // An insertion behind the end of a full text falls off it.
      if (p + k - 1 <= text.size()) text.insert(p + k - 1, 1, ' ');
      if (text.size() > browse_row_text_capacity) text.resize(browse_row_text_capacity);
    }
  }
}

int append_browse_row() {
  if (!browse_level_has_table()) return io::ok;  // a table beyond the 100 takes no rows
  TypedFile& file = browser.rows_file;
  const RecordCount end = file.size();
  if (end.code != io::ok) return end.code;
  const int sought = file.seek(end.records);
  std::array<std::uint8_t, browse_row_size> record{};
  encode_browse_row(browser.browse_row_buffer, record);
  return last_failure(sought, file.write(record));
}

BrowseOutcome show_browse_table(std::uint16_t help, std::uint8_t select, std::uint8_t print,
                                std::uint8_t lines, std::uint8_t db) {
  if (!browse_level_has_table() || current_browse_table().row_count == 0) {
    ui::application().message_box("Keine Information vorhanden");
    return BrowseOutcome::not_shown;
  }
  browser.browse_select_on = select;
  browser.browse_print_on = print;
  browser.browse_lines_on = lines;
  browser.browse_db_on = db;
  shared().help_number = help == 0 && select == 1 ? help_page::choice_lists : help;
  Tbtabfrm window;
  window.show_modal();
  return window.row_chosen() ? BrowseOutcome::chosen : BrowseOutcome::left;
}

void end_browse_table() {
  if (browser.browse_level == 0) return;
  browser.rows_file.close_silently();
  --browser.browse_level;
  if (!browse_level_has_table()) return;
  check_io(9102, browser.rows_file.open(current_browse_table().rows_file_name.str(),
                                        browse_row_size));
}

void close_rows_file() { browser.rows_file.close_silently(); }

void reset_browse_tables() {
  browser.rows_file.close_silently();
  browser.browse_tables.fill(BrowseTable{});
  browser.browse_level = 0;
  browser.browse_row_buffer = BrowseRow{};
  browser.browse_caption = "";
  browser.browse_keep_tilde = 0;
  browser.browse_select_on = 0;
  browser.browse_print_on = 0;
  browser.browse_lines_on = 0;
  browser.browse_db_on = 0;
  browser.browse_print_routine = empty_routine;
  browser.browse_row_routine = empty_routine;
  browser.browse_row_routine_on = 0;
  browser.overflow_table = BrowseTable{};
}

}  // namespace mk
