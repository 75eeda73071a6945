// Unit btab: the table browser window Tbtabfrm. It shows the current browse table
// (browse_table.h) in a grid sized to the screen and the table, draws each row in the colours
// and font style of its record in the rows file, and lets the user choose a row with Enter or a
// double click (when browse_select_on is 1) or leave with button_ende or the close box.
// show_browse_table creates, shows and frees it and returns how it ended.
//
// The first five characters of a data row's first cell hold the row's record number; they are
// never shown, and every drawing of a data cell reads that record from the rows file again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/short_string.h"
#include "ui/grid.h"

namespace mk {

// The window's outer width at design time: the 790-pixel client area and its frame.
inline constexpr int btab_design_outer_width = 796;
inline constexpr int btab_grid_top = 48;

// The colour codes of a row's record; nullopt where the code leaves the default.
std::optional<ui::Color> browse_text_color(const ShortString<1>& code);
std::optional<ui::Color> browse_back_color(const ShortString<1>& code);

class Tbtabfrm : public ui::Form {
 public:
  Tbtabfrm();

  ui::Grid tab{*this, "tab"};
  ui::Button button_ende{*this, "button_ende"};
  ui::Button button_druck{*this, "button_druck"};
  ui::Button button_hilfe{*this, "button_hilfe", ui::ButtonKind::help};
  ui::Button button_db{*this, "button_db"};
  ui::Button button_mail{*this, "button_mail"};
  ui::Button button_extra{*this, "button_extra"};

  void FormCreate();
  void FormActivate();
  void FormKeyDown(int& key);
  void FormKeyPress(char& key);
  void tabDblClick();
  void tabDrawCell(int col, int row, const ui::Rect& rect, ui::GridDrawState state,
                   ui::Canvas& canvas);
  void tabMouseWheelDown(bool& handled);
  void tabMouseWheelUp(bool& handled);
  void button_endeClick();
  void button_druckClick();
  void button_hilfeClick();

  // Grid rows, header included, the window was sized for.
  std::uint16_t visible_rows = 0;
  // 1 until the grid's width has been fitted at its first drawing.
  std::uint8_t first_draw_pending = 0;

  // Whether the window was closed with a row chosen; any other way of closing it chooses none.
  bool row_chosen() const { return row_chosen_; }

 private:
  void fill_cells();
  // Reads the record of the grid row's first cell into browse_row_buffer.
  void read_row_record(int grid_row, std::int32_t seek_step, std::int32_t read_step);
  void finish_choice();

  bool row_chosen_ = false;
};

}  // namespace mk
