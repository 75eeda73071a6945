/*
 * Implements the grid model: the texts in cells_[row][col], kept the same size as row_count_ by
 * col_count_, the column widths, the current cell, the scroll position, and the geometry that maps
 * cells to client rectangles and points back to cells. Each setter clamps its input and calls
 * changed(Change::cells) or changed(Change::position) only when something actually differs, so the
 * backend repaints once per real change. The geometry starts from bounds(), border_width and the
 * scroll bars that needs_scroll_bars settles. visible_row_count, max_top_row and max_left_col
 * build on that client size, and move_to and keep_in_view use them to keep the current cell in
 * view. Painting goes through for_each_visible_cell, draw_state and draw_cell.
 */
#include "ui/grid.h"

#include <algorithm>

#include "ui/event.h"

namespace mk::ui {

Grid::Grid(Form& owner, std::string name) : Control(owner, std::move(name), Kind::grid) {}

void Grid::set_row_count(int rows) {
  rows = std::max(rows, 0);
  if (rows == row_count_) return;
  row_count_ = rows;
  // Added rows get col_count_ empty strings, and shrinking drops the trailing rows. This runs
  // after row_count_ is updated because max_top_row below reads it through the client geometry.
  cells_.resize(static_cast<std::size_t>(rows), std::vector<std::string>(
                                                    static_cast<std::size_t>(col_count_)));
  // The lower bound is fixed_rows unless there is no row below the header. With fixed_rows 1 and 1
  // row it is min(1, 0) = 0, so the header row becomes current. With 0 rows it is clamp(row_, 0,
  // 0).
  row_ = std::clamp(row_, std::min(fixed_rows, std::max(rows - 1, 0)), std::max(rows - 1, 0));
  // max_top_row is never below fixed_rows, so the clamp range is always valid.
  top_row_ = std::clamp(top_row_, fixed_rows, max_top_row());
  changed(Change::cells);
}

void Grid::set_col_count(int cols) {
  cols = std::max(cols, 0);
  if (cols == col_count_) return;
  col_count_ = cols;
  // Added columns get default_col_width, and each existing row grows by empty cells.
  col_widths_.resize(static_cast<std::size_t>(cols), default_col_width);
  for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols));
  col_ = std::clamp(col_, 0, std::max(cols - 1, 0));
  // left_col_ is only kept inside the columns here, not limited to max_left_col.
  left_col_ = std::clamp(left_col_, 0, std::max(cols - 1, 0));
  changed(Change::cells);
}

int Grid::col_width(int col) const {
  // Out-of-range columns measure 0, and the geometry loops rely on that.
  if (col < 0 || col >= col_count_) return 0;
  return col_widths_[static_cast<std::size_t>(col)];
}

void Grid::set_col_width(int col, int width) {
  if (col < 0 || col >= col_count_) return;
  // A negative width is stored as 0.
  col_widths_[static_cast<std::size_t>(col)] = std::max(width, 0);
  changed(Change::cells);
}

const std::string& Grid::cell(int col, int row) const {
  // A static empty string lets an out-of-range call still return a reference that outlives the
  // call.
  static const std::string none;
  if (col < 0 || col >= col_count_ || row < 0 || row >= row_count_) return none;
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void Grid::set_cell(int col, int row, std::string text) {
  if (col < 0 || col >= col_count_ || row < 0 || row >= row_count_) return;
  std::string& target = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  // Setting the same text again sends no change notification.
  if (target == text) return;
  target = std::move(text);
  changed(Change::cells);
}

std::string Grid::shown_text(int col, int row) const {
  // Returns a copy, from shown_text_of when it is bound, otherwise from the stored cell.
  return shown_text_of ? shown_text_of(col, row) : cell(col, row);
}

void Grid::set_row(int row) { move_to(row, true); }

void Grid::set_col(int col) {
  // If keep_in_view also scrolls left_col_, both changes go out in the single position
  // notification below.
  col = std::clamp(col, 0, std::max(col_count_ - 1, 0));
  if (col == col_) return;
  col_ = col;
  keep_in_view();
  changed(Change::position);
}

// A top row beyond the highest one would leave an empty space under the last row.
void Grid::set_top_row(int row) {
  // The lower bound fixed_rows keeps the header rows from ever being scrolled. For example, 10
  // rows, 1 fixed and 4 visible give a top row range of 1..6.
  row = std::clamp(row, fixed_rows, max_top_row());
  if (row == top_row_) return;
  top_row_ = row;
  changed(Change::position);
}

void Grid::set_left_col(int col) {
  col = std::clamp(col, 0, max_left_col());
  if (col == left_col_) return;
  left_col_ = col;
  changed(Change::position);
}

// Notifies even though nothing changed, which forces a full repaint.
void Grid::invalidate() { changed(Change::cells); }

int Grid::rows_height(int first, int last) const {
  // Every row has the same pitch. Rows 2..4 give 3 * (20 + 1) = 63. When last < first the result
  // is 0, which fixed_height with no header and the y of row 0 rely on.
  return last < first ? 0 : (last - first + 1) * (default_row_height + line_width);
}

int Grid::content_width() const {
  int width = 0;
  // Sums every column, including those scrolled off to the left, each with its line.
  for (int w : col_widths_) width += w + line_width;
  return width;
}

int Grid::scrollable_width() const {
  int width = 0;
  for (int c = left_col_; c < col_count_; ++c) width += col_width(c) + line_width;
  return width;
}

bool Grid::needs_scroll_bars(bool& horizontal, bool& vertical) const {
  const bool may_h = scroll_bars == ScrollBars::horizontal || scroll_bars == ScrollBars::both;
  const bool may_v = scroll_bars == ScrollBars::vertical || scroll_bars == ScrollBars::both;
  // The area inside the border on both sides, before any scroll bar is taken out.
  const int inner_w = bounds().width - 2 * border_width;
  const int inner_h = bounds().height - 2 * border_width;
  const int content_h = rows_height(0, row_count_ - 1);
  horizontal = vertical = false;
  // Each bar takes room from the other direction: settle in two rounds.
  for (int round = 0; round < 2; ++round) {
    // For example, take an inner size of 200x100, content_h 95 and content width 250. Round 0
    // gives vertical false and horizontal true. Round 1 gives vertical true (95 > 83) and
    // horizontal still true.
    vertical = may_v && content_h > inner_h - (horizontal ? scroll_bar_size : 0);
    horizontal = may_h && content_width() > inner_w - (vertical ? scroll_bar_size : 0);
  }
  return horizontal || vertical;
}

bool Grid::shows_horizontal_scroll_bar() const {
  bool h = false;
  bool v = false;
  // Each call repeats the whole settling from the current bounds.
  needs_scroll_bars(h, v);
  return h;
}

bool Grid::shows_vertical_scroll_bar() const {
  bool h = false;
  bool v = false;
  needs_scroll_bars(h, v);
  return v;
}

int Grid::client_width() const {
  const int bar = shows_vertical_scroll_bar() ? scroll_bar_size : 0;
  // Clamped at 0 so a grid smaller than its border and bar has no negative client area.
  return std::max(bounds().width - 2 * border_width - bar, 0);
}

int Grid::client_height() const {
  const int bar = shows_horizontal_scroll_bar() ? scroll_bar_size : 0;
  return std::max(bounds().height - 2 * border_width - bar, 0);
}

// The min keeps a fixed_rows larger than row_count_ from counting rows that do not exist.
int Grid::fixed_height() const { return rows_height(0, std::min(fixed_rows, row_count_) - 1); }

int Grid::visible_row_count() const {
  const int room = client_height() - fixed_height();
  // A partly shown row is not counted, but the result is at least 1. With client height 100 and a
  // 21-pixel header, 79 / 21 gives 3.
  return std::max(room / (default_row_height + line_width), 1);
}

int Grid::max_top_row() const {
  // With 10 rows, 1 fixed and 3 visible, this gives 7. When every row fits it gives fixed_rows.
  return std::max(fixed_rows, row_count_ - visible_row_count());
}

int Grid::max_left_col() const {
  int width = 0;
  int col = col_count_;
  // Walks left from the last column while whole columns still fit. With five 64-pixel columns and
  // a client width of 200, the fits are 65, 130 and 195, then 260 does not fit, so col ends at 2.
  while (col > 0 && width + col_width(col - 1) + line_width <= client_width()) {
    width += col_width(col - 1) + line_width;
    --col;
  }
  // When even the last column does not fit, col stays col_count_, and the clamp brings it back to
  // the last column.
  return std::clamp(col, 0, std::max(col_count_ - 1, 0));
}

bool Grid::cell_rect(int col, int row, Rect& out) const {
  // Columns left of left_col_ have no rectangle.
  if (col < left_col_ || col >= col_count_ || row < 0 || row >= row_count_) return false;
  // Scrolled rows above top_row_ are hidden under the header, but header rows always have a
  // rectangle.
  if (row >= fixed_rows && row < top_row_) return false;
  int x = 0;
  for (int c = left_col_; c < col; ++c) x += col_width(c) + line_width;
  // Header rows are measured from the top. Scrolled rows start under the header and are offset
  // from top_row_.
  const int y = row < fixed_rows ? rows_height(0, row - 1)
                                 : fixed_height() + rows_height(top_row_, row - 1);
  // A cell that starts inside the client area but runs past its edge still counts as in view. The
  // rectangle below leaves out the line.
  if (x >= client_width() || y >= client_height()) return false;
  out = {x, y, col_width(col), default_row_height};
  return true;
}

bool Grid::cell_at(int x, int y, int& col, int& row) const {
  if (x < 0 || y < 0 || x >= client_width() || y >= client_height()) return false;
  const int pitch = default_row_height + line_width;
  const int fixed = std::min(fixed_rows, row_count_);
  // The pitch includes the line, so a point on a line belongs to the cell above it. The same holds
  // for columns and the cell to their left.
  row = y < fixed_height() ? y / pitch : top_row_ + (y - fixed_height()) / pitch;
  // A row index that falls into the scrolled-away band between the header and top_row_ is
  // rejected, as is one past the last row.
  if (row >= row_count_ || (row >= fixed && row < top_row_)) return false;
  int left = 0;
  for (col = left_col_; col < col_count_; ++col) {
    const int right = left + col_width(col) + line_width;
    if (x < right) return true;
    left = right;
  }
  // Points right of the last column hit no cell.
  return false;
}

void Grid::for_each_visible_cell(
    const std::function<void(int col, int row, const Rect&)>& draw) const {
  auto draw_row = [&](int row) {
    Rect r;
    for (int col = left_col_; col < col_count_; ++col)
      if (cell_rect(col, row, r)) draw(col, row, r);
  };
  // Header rows are drawn first, whatever the scroll position.
  for (int row = 0; row < std::min(fixed_rows, row_count_); ++row) draw_row(row);
  Rect r;
  // Scrolled rows stop at the first one whose leftmost shown cell starts below the client area.
  for (int row = top_row_; row < row_count_ && cell_rect(left_col_, row, r); ++row) draw_row(row);
}

GridDrawState Grid::draw_state(int col, int row) const {
  GridDrawState s;
  s.fixed = row < fixed_rows;
  // Header cells carry only the fixed flag, never selected or focused.
  if (s.fixed) return s;
  const bool current = row == row_ && col == col_;
  s.focused = current && focused();
  // With row_select the whole current row is in the selection; otherwise only the current cell is.
  const bool in_selection = row == row_ && (row_select || col == col_);
  // The focused cell loses the highlight unless draw_focus_selected or row_select is set. For
  // example, with both false and the grid focused, the current cell is drawn unselected.
  s.selected = in_selection && (!s.focused || draw_focus_selected || row_select);
  return s;
}

void Grid::draw_cell(Canvas& canvas, int col, int row, const Rect& rect) const {
  const GridDrawState state = draw_state(col, row);
  canvas.font_style = font().style;
  if (state.fixed) {
    canvas.brush_color = colors::button_face;
    canvas.font_color = font().color;
  } else if (state.selected) {
    canvas.brush_color = colors::highlight;
    canvas.font_color = colors::highlight_text;
  } else {
    // A grid coloured button_face draws its normal cells white.
    canvas.brush_color = color() == colors::button_face ? colors::white : color();
    canvas.font_color = font().color;
  }
  // A bound handler does all the drawing itself, with no fill or text from the grid.
  if (on_draw_cell) {
    fire(on_draw_cell, col, row, rect, state, canvas);
    return;
  }
  canvas.fill_rect(rect);
  // The text is inset 2 pixels from the cell's top left corner.
  canvas.text_out(rect.left + 2, rect.top + 2, shown_text(col, row));
}

void Grid::move_to(int row, bool keep_visible) {
  // Uses the same lowest row as set_row_count: the first scrolled row, or row 0 when there is
  // none.
  const int first = std::min(fixed_rows, std::max(row_count_ - 1, 0));
  row = std::clamp(row, first, std::max(row_count_ - 1, 0));
  // keep_in_view can scroll without moving the row, so the old top is kept to detect that case.
  const int old_top = top_row_;
  const bool moved = row != row_;
  row_ = row;
  if (keep_visible) keep_in_view();
  if (moved || old_top != top_row_) changed(Change::position);
}

void Grid::keep_in_view() {
  if (row_ >= fixed_rows) {
    if (row_ < top_row_) top_row_ = row_;
    const int visible = visible_row_count();
    // With top 1, 4 visible rows and row 7, top becomes 4.
    if (row_ >= top_row_ + visible) top_row_ = row_ - visible + 1;
    // The upper bound is never below top_row_, so this clamp can only raise top_row_ to
    // fixed_rows.
    top_row_ = std::clamp(top_row_, fixed_rows, std::max(max_top_row(), top_row_));
  }
  // With row_select the column scroll is left alone.
  if (!row_select) {
    if (col_ < left_col_) left_col_ = col_;
    Rect r;
    // Steps left_col_ right one column at a time until the current cell has a rectangle that fits,
    // or until left_col_ reaches col_.
    while (left_col_ < col_ && (!cell_rect(col_, row_, r) || r.right() > client_width()))
      ++left_col_;
  }
}

bool Grid::key_down(int key) {
  // The page size is taken before anything moves.
  const int page = visible_row_count();
  switch (key) {
    case key_up: move_to(row_ - 1, true); return true;
    case Key::key_down: move_to(row_ + 1, true); return true;
    // Home goes to the first scrolled row, not the header.
    case key_home: move_to(fixed_rows, true); return true;
    case key_end: move_to(row_count_ - 1, true); return true;
    case key_page_up:
    case key_page_down: {
      // The view scrolls by a page first, then the row moves by a page. With top 1, row 3 and a
      // page of 4, Page Down gives top 5 and row 7 when they fit.
      const int step = key == key_page_up ? -page : page;
      const int old_top = top_row_;
      top_row_ = std::clamp(top_row_ + step, fixed_rows, max_top_row());
      const bool scrolled = old_top != top_row_;
      const int old_row = row_;
      move_to(row_ + step, true);
      // move_to only compares against top_row_ after this scroll, so a scroll with no row move has
      // to be notified here.
      if (scrolled && old_row == row_) changed(Change::position);
      return true;
    }
    case key_left:
    case key_right: {
      const int step = key == key_left ? -1 : 1;
      // With row_select, Left and Right scroll the columns instead of moving the current column.
      if (row_select)
        set_left_col(left_col_ + step);
      else
        set_col(col_ + step);
      return true;
    }
    // Returning false leaves the key to the caller.
    default: return false;
  }
}

bool Grid::click_cell(int col, int row) {
  if (!visible() || !enabled()) return false;
  // Header rows and cells outside the grid are refused.
  if (col < 0 || col >= col_count_ || row < fixed_rows || row >= row_count_) return false;
  if (can_focus()) set_focus();
  const bool col_moved = col != col_;
  col_ = col;
  // A column change is notified on its own, so one click can produce two position notifications.
  if (col_moved) changed(Change::position);
  move_to(row, true);
  return true;
}

void Grid::dbl_click() {
  if (!visible() || !enabled()) return;
  // Fires with no check of which cell was clicked.
  fire(on_dbl_click);
}

void Grid::mouse_wheel(int delta) {
  if (!visible() || !enabled() || delta == 0) return;
  bool handled = false;
  fire(on_mouse_wheel, delta, handled);
  // Moves by the whole delta, upward for a positive delta. A delta of 3 moves the current row up
  // three rows.
  if (!handled) move_to(row_ - delta, true);
}

void Grid::scroll_to(int top_row, int left_col) {
  const int old_top = top_row_;
  const int old_left = left_col_;
  // Only the scroll position changes. Both values are clamped, and a single notification covers
  // both.
  top_row_ = std::clamp(top_row, fixed_rows, max_top_row());
  left_col_ = std::clamp(left_col, 0, max_left_col());
  if (old_top != top_row_ || old_left != left_col_) changed(Change::position);
}

}  // namespace mk::ui
