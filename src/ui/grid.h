// The string grid of the form model: rows and columns of texts with a fixed header, one current
// row, owner-drawn cells, and the keys, clicks and wheel that move through it. The backend paints
// the cells it shows through draw_cell on a Canvas of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/look.h"

namespace mk::ui {

enum class ScrollBars { none, horizontal, vertical, both };

// What an owner-drawn cell is drawn with: the brush fills, the font's colour and style write.
// Rectangles and points are relative to the grid's client area. A backend implements the two
// drawing operations; the colours and the style are plain values that the drawing reads.
class Canvas {
 public:
  virtual ~Canvas() = default;
  Color brush_color = colors::white;
  Color font_color = colors::window_text;
  unsigned font_style = 0;
  // Fills the rectangle with brush_color.
  virtual void fill_rect(const Rect& r) = 0;
  // Writes the text with its top left corner at x, y, on brush_color.
  virtual void text_out(int x, int y, const std::string& text) = 0;
};

struct GridDrawState {
  bool selected = false;  // the cell is drawn in the highlight colours
  bool focused = false;   // the grid's current cell while the grid has the focus
  bool fixed = false;     // a header cell
};

// A string grid: rows and columns of texts, the first fixed_rows rows a header that does not
// scroll, one current row (and column), owner-drawn cells. Rows are default_row_height pixels
// plus a line_width line, columns their width plus a line. The model keeps the current row and
// the scroll position and navigates with the keys; the backend paints the cells it shows through
// draw_cell, shows the scroll bars, and feeds clicks, double clicks and the wheel in.
class Grid : public Control {
 public:
  // Cell rectangles leave this much room for the grid's sunken border on each side.
  static constexpr int border_width = 2;
  static constexpr int scroll_bar_size = 17;

  Grid(Form& owner, std::string name);

  int row_count() const { return row_count_; }
  int col_count() const { return col_count_; }
  // New cells are empty; the current row and column stay inside the grid.
  void set_row_count(int rows);
  void set_col_count(int cols);
  int fixed_rows = 1;
  int default_row_height = 20;
  int line_width = 1;
  int default_col_width = 64;
  int col_width(int col) const;
  void set_col_width(int col, int width);

  const std::string& cell(int col, int row) const;
  void set_cell(int col, int row, std::string text);
  // The text a cell shows; shown_text_of, when set, decides (an owner-drawn grid that keeps
  // hidden data in its cells).
  std::function<std::string(int col, int row)> shown_text_of;
  std::string shown_text(int col, int row) const;

  // Options.
  bool row_select = false;           // the whole current row is the selection
  bool draw_focus_selected = false;  // the focused cell is drawn in the highlight colours too
  bool lines = true;                 // lines between the cells (fixed and normal)
  ScrollBars scroll_bars = ScrollBars::both;

  // The current cell (the selection), and the first scrolled row and column shown.
  int row() const { return row_; }
  int col() const { return col_; }
  int top_row() const { return top_row_; }
  int left_col() const { return left_col_; }
  // The program's choice: the row becomes current and is scrolled into view.
  void set_row(int row);
  void set_col(int col);
  void set_top_row(int row);
  void set_left_col(int col);
  // Asks the backend to draw the whole grid again.
  void invalidate();

  // Geometry of the client area (inside the border and the scroll bars shown).
  int client_width() const;
  int client_height() const;
  bool shows_horizontal_scroll_bar() const;
  bool shows_vertical_scroll_bar() const;
  int fixed_height() const;
  // Scrolled rows that fit wholly under the header (at least 1), and the highest top row.
  int visible_row_count() const;
  int max_top_row() const;
  int max_left_col() const;
  // The cell's rectangle in client coordinates when it is at least partly in view.
  bool cell_rect(int col, int row, Rect& out) const;
  // The cell under a client point; false outside every cell.
  bool cell_at(int x, int y, int& col, int& row) const;
  // Calls `draw` for each cell in view, header first, row by row.
  void for_each_visible_cell(const std::function<void(int col, int row, const Rect&)>& draw) const;
  GridDrawState draw_state(int col, int row) const;
  // Draws one cell: the canvas gets the grid's default colours for the cell (header: button
  // face; highlighted: the highlight colours; else the grid's colour and font colour) and then
  // on_draw_cell draws it, or the grid's plain drawing does when none is bound.
  void draw_cell(Canvas& canvas, int col, int row, const Rect& rect) const;

  // Events.
  std::function<void(int col, int row, const Rect& rect, GridDrawState state, Canvas& canvas)>
      on_draw_cell;
  std::function<void()> on_dbl_click;
  // delta > 0 wheel up, < 0 wheel down; a handler that sets handled stops the grid's scrolling.
  std::function<void(int delta, bool& handled)> on_mouse_wheel;

  bool focusable() const override { return true; }
  // input: Up, Down, PageUp, PageDown, Home and End move the current row and keep it in view;
  // Left and Right move the column (with row_select they scroll sideways).
  bool key_down(int key) override;
  // input: the user clicks a cell (it becomes current; a header cell is ignored).
  bool click_cell(int col, int row);
  // input: a double click on the current cell.
  void dbl_click();
  // input: the mouse wheel; unhandled, each notch moves the current row by one.
  void mouse_wheel(int delta);
  // input: the scroll bars (the current row stays).
  void scroll_to(int top_row, int left_col);

 private:
  void move_to(int row, bool keep_in_view);
  void keep_in_view();
  int rows_height(int first, int last) const;  // rows first..last with their lines
  int content_width() const;
  int scrollable_width() const;
  bool needs_scroll_bars(bool& horizontal, bool& vertical) const;

  int row_count_ = 0;
  int col_count_ = 0;
  std::vector<int> col_widths_;
  std::vector<std::vector<std::string>> cells_;  // cells_[row][col]
  int row_ = 0;
  int col_ = 0;
  int top_row_ = 0;
  int left_col_ = 0;
};

}  // namespace mk::ui
