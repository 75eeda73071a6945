#include "browser/btab.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "browser/browse_table.h"
#include "browser/btab_layout.h"
#include "runtime/environment.h"
#include "runtime/message_windows.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"
#include "runtime/shared_state.h"

namespace mk {
namespace {

constexpr std::size_t record_number_width = 5;

struct ButtonDesign {
  ui::Button Tbtabfrm::*button;
  ui::Rect place;
};

constexpr ButtonDesign button_designs[] = {
    {&Tbtabfrm::button_ende, {176, 8, 113, 33}},  {&Tbtabfrm::button_druck, {328, 8, 113, 33}},
    {&Tbtabfrm::button_hilfe, {480, 8, 113, 33}}, {&Tbtabfrm::button_db, {632, 8, 153, 33}},
    {&Tbtabfrm::button_mail, {16, 8, 121, 33}},   {&Tbtabfrm::button_extra, {648, 8, 121, 33}},
};

void replace_first(std::string& s, char from, char to) {
  if (const auto at = s.find(from); at != std::string::npos) s[at] = to;
}

// The columns of a line: column 1 from its start, column j behind separator j - 1.
std::vector<std::string> split_columns(std::string_view line, const BrowseTable& table, int count) {
  std::vector<std::string> columns;
  for (int j = 0; j < count; ++j) {
    const int start = j == 0 ? 1 : table.separators[static_cast<std::size_t>(j - 1)] + 1;
    columns.push_back(copy_text(line, start, table.column_widths[static_cast<std::size_t>(j)]));
  }
  return columns;
}

// The record number in front of a first cell; 0 when there is none.
int record_number_in(const std::string& first_cell) {
  int number = 0;
  for (char c : std::string_view(first_cell).substr(0, record_number_width)) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

std::optional<ui::Color> browse_text_color(const ShortString<1>& code) {
  switch (code[0]) {
    case '1': return ui::colors::black;
    case '2': return ui::colors::navy;
    case '3': return ui::colors::red;
    case '5': return ui::colors::white;
    case '8': return ui::colors::maroon;
    case '9': return ui::colors::green;
    default: return std::nullopt;
  }
}

std::optional<ui::Color> browse_back_color(const ShortString<1>& code) {
  switch (code[0]) {
    case '1': return ui::colors::black;
    case '3': return ui::colors::red;
    case '4': return ui::colors::white;
    case '6': return ui::colors::yellow;
    case '7': return ui::colors::sky_blue;
    case '9': return ui::colors::green;
    default: return std::nullopt;
  }
}

Tbtabfrm::Tbtabfrm() : ui::Form("Tbtabfrm") {
  set_client_size(790, 545);
  border_style = ui::BorderStyle::single;
  system_menu = true;
  position = ui::Position::screen_center;
  color = ui::colors::button_face;

  tab.set_bounds({16, btab_grid_top, 320, 120});
  tab.set_color(ui::colors::white);
  tab.default_row_height = 20;
  tab.fixed_rows = 1;
  tab.set_font({"Lucida Console", 13, 0, ui::colors::window_text});
  for (const ButtonDesign& d : button_designs) (this->*d.button).set_bounds(d.place);
  button_db.set_visible(false);
  button_mail.set_visible(false);
  button_extra.set_visible(false);

  on_activate = [this] { FormActivate(); };
  on_key_down = [this](int& key) { FormKeyDown(key); };
  on_key_up = [this](int& key) { FormKeyDown(key); };
  on_key_press = [this](char& key) { FormKeyPress(key); };
  tab.on_dbl_click = [this] { tabDblClick(); };
  tab.on_draw_cell = [this](int col, int row, const ui::Rect& rect, ui::GridDrawState state,
                            ui::Canvas& canvas) { tabDrawCell(col, row, rect, state, canvas); };
  tab.on_mouse_wheel = [this](int delta, bool& handled) {
    if (delta < 0)
      tabMouseWheelDown(handled);
    else
      tabMouseWheelUp(handled);
  };
  tab.shown_text_of = [this](int col, int row) {
    const std::string& text = tab.cell(col, row);
    return col == 0 ? copy_text(text, record_number_width + 1, 255) : text;
  };
  button_ende.on_click = [this] { button_endeClick(); };
  button_druck.on_click = [this] { button_druckClick(); };
  button_hilfe.on_click = [this] { button_hilfeClick(); };

  FormCreate();
}

void Tbtabfrm::FormCreate() {
  BrowseTable& table = current_browse_table();
  const int n = table.row_count;
  const int columns = std::clamp<int>(table.column_count, 1, browse_separator_count);
  // The caller promises a current row inside the table; one outside it starts on the nearest.
  const int current_row = std::clamp<int>(table.current_row, 1, std::max(n, 1));

  BrowserLayoutInput in;
  const ui::Rect work_area = ui::application().work_area();
  in.work_area_width = work_area.width;
  in.work_area_height = work_area.height;
  in.window_width = btab_design_outer_width;
  in.row_count = n;
  in.column_widths.assign(table.column_widths.begin(), table.column_widths.begin() + columns);
  in.current_row = current_row;
  const BrowserLayout layout = compute_browser_layout(in);
  visible_rows = static_cast<std::uint16_t>(std::max(layout.visible_rows, 0));

  button_ende.set_text("&" + caption_text(msg::caption_close));
  button_druck.set_text("&" + caption_text(msg::caption_print));
  button_hilfe.set_text("&" + caption_text(msg::caption_help));
  first_draw_pending = 1;
  set_caption(browser.browse_caption.str());
  button_druck.set_enabled(browser.browse_print_on == 1);
  button_hilfe.set_enabled(shared().help_number != 0);
  button_db.set_visible(false);
  button_mail.set_visible(false);

  tab.set_col_count(columns);
  tab.set_row_count(n + 1);
  tab.lines = browser.browse_lines_on == 1;
  tab.row_select = browser.browse_select_on == 1;
  tab.draw_focus_selected = true;
  for (int j = 0; j < columns; ++j)
    tab.set_col_width(j, layout.column_pixels[static_cast<std::size_t>(j)]);
  const bool h = layout.horizontal_scroll_bar;
  const bool v = layout.vertical_scroll_bar;
  tab.scroll_bars = h && v ? ui::ScrollBars::both
                    : h    ? ui::ScrollBars::horizontal
                    : v    ? ui::ScrollBars::vertical
                           : ui::ScrollBars::none;
  tab.set_bounds({layout.grid_left, btab_grid_top, layout.grid_width, layout.grid_height});
  if (layout.buttons_moved) {
    for (const ButtonDesign& d : button_designs) {
      if (d.button == &Tbtabfrm::button_extra) continue;
      ui::Rect place = d.place;
      place.left += layout.button_offset;
      (this->*d.button).set_bounds(place);
    }
  }

  fill_cells();

  if (n + 1 > visible_rows) tab.set_top_row(layout.top_row);
  tab.set_row(current_row);
  key_preview = browser.browse_select_on == 1;
  set_modal_result(ui::ModalResult::none);
  set_outer_size(layout.window_width, layout.window_height);
  position = ui::Position::screen_center;
}

void Tbtabfrm::fill_cells() {
  const BrowseTable& table = current_browse_table();
  const int columns = tab.col_count();

  check_io(103, browser.rows_file.seek(0));

  std::string header = table.table_title.str();
  replace_first(header, '~', ' ');
  replace_first(header, browse_column_mark, ' ');
  std::vector<std::string> cells = split_columns(header, table, columns);
  cells[0].insert(0, blanks(record_number_width));
  for (int j = 0; j < columns; ++j)
    tab.set_cell(j, 0, std::move(cells[static_cast<std::size_t>(j)]));

  std::array<std::uint8_t, browse_row_size> record{};
  for (int i = 1; i <= table.row_count; ++i) {
    check_io(104, browser.rows_file.read(record));
    browser.browse_row_buffer = decode_browse_row(record);
    std::string text = browser.browse_row_buffer.row_text.str();
    if (browser.browse_keep_tilde == 0) replace_first(text, '~', ' ');
    std::replace(text.begin(), text.end(), browse_column_mark, ' ');
    std::replace(text.begin(), text.end(), browse_underscore_mark, '_');
    cells = split_columns(text, table, columns);
    cells[0].insert(0, int_to_text(i, record_number_width));
    for (int j = 0; j < columns; ++j)
      tab.set_cell(j, i, std::move(cells[static_cast<std::size_t>(j)]));
  }
}

void Tbtabfrm::FormActivate() {
  if (browser.browse_select_on == 0) button_ende.set_focus();
}

void Tbtabfrm::FormKeyDown(int& key) {
  if (key == ui::key_f1) button_hilfeClick();
}

void Tbtabfrm::FormKeyPress(char& key) {
  if (key != '\r' || browser.browse_select_on != 1) return;
  key = '\0';
  read_row_record(tab.row(), 107, 108);
  finish_choice();
}

void Tbtabfrm::tabDblClick() {
  if (browser.browse_select_on != 1) return;
  read_row_record(tab.row(), 105, 106);
  if (browser.browse_row_routine_on == 1) {
    const Routine routine = browser.browse_row_routine;
    if (routine) routine();
    tab.invalidate();
    return;
  }
  finish_choice();
}

void Tbtabfrm::finish_choice() {
  row_chosen_ = true;
  current_browse_table().current_row = static_cast<std::uint16_t>(tab.row());
  close();
}

void Tbtabfrm::read_row_record(int grid_row, std::int32_t seek_step, std::int32_t read_step) {
  const int number = record_number_in(tab.cell(0, grid_row));
  check_io(seek_step, browser.rows_file.seek(number - 1));
  std::array<std::uint8_t, browse_row_size> record{};
  check_io(read_step, browser.rows_file.read(record));
  browser.browse_row_buffer = decode_browse_row(record);
}

void Tbtabfrm::tabDrawCell(int col, int row, const ui::Rect& rect, ui::GridDrawState state,
                           ui::Canvas& canvas) {
  if (row != 0) {
    read_row_record(row, 101, 102);
    const BrowseRow& r = browser.browse_row_buffer;
    if (r.text_color == ShortString<1>("3")) canvas.font_color = ui::colors::red;
    if (browser.browse_select_on == 0 || (!state.selected && !state.focused)) {
      canvas.font_color = browse_text_color(r.text_color).value_or(tab.font().color);
      canvas.brush_color = browse_back_color(r.back_color).value_or(ui::colors::white);
    }
    canvas.font_style = r.strike_out != 0 ? ui::style::strike_out
                        : r.italic != 0   ? ui::style::italic
                                          : 0u;
  }
  canvas.fill_rect(rect);
  canvas.text_out(rect.left + 1, rect.top + 2, tab.shown_text(col, row));

  if (first_draw_pending == 1 && col == tab.col_count() - 1) {
    first_draw_pending = 0;
    ui::Rect bounds = tab.bounds();
    bounds.width = grid_width_after_first_draw(bounds.width, rect.right(), tab.row_count(),
                                               visible_rows);
    tab.set_bounds(bounds);
  }
}

void Tbtabfrm::tabMouseWheelDown(bool& handled) { handled = true; }

void Tbtabfrm::tabMouseWheelUp(bool& handled) { handled = true; }

void Tbtabfrm::button_endeClick() { close(); }

void Tbtabfrm::button_druckClick() {
  const Routine routine = browser.browse_print_routine;
  if (routine) routine();
  button_ende.set_focus();
}

void Tbtabfrm::button_hilfeClick() { show_help(); }

}  // namespace mk
