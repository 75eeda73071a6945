// The table browser's sizing rules, as one pure computation: from the screen's work area, the
// number of rows and the column widths to the window's and the grid's sizes, scroll bars, the
// buttons' places and the first visible row. Kept apart from the window so that both backends and
// the tests use the very same figures.
#pragma once

#include <cstdint>
#include <vector>

namespace mk {

inline constexpr int browse_row_pixels = 21;  // a grid row of 20 pixels plus its 1-pixel line

struct BrowserLayoutInput {
  int work_area_width = 0;
  int work_area_height = 0;
  int window_width = 0;  // the window's outer width before sizing (the design's 790 + frame)
  int row_count = 0;     // N: data rows of the table
  std::vector<std::uint8_t> column_widths;  // in characters
  int current_row = 1;   // 1-based
};

struct BrowserLayout {
  int visible_rows = 0;  // grid rows, header included, the window is sized for
  int window_width = 0;
  int window_height = 0;
  int grid_left = 0;
  int grid_width = 0;
  int grid_height = 0;
  bool horizontal_scroll_bar = false;
  bool vertical_scroll_bar = false;
  std::vector<int> column_pixels;  // 8 per character plus 4
  int top_row = 1;                 // first scrolled data row shown under the header
  bool buttons_moved = false;      // the grid is wider than 810: buttons follow its left edge
  int button_offset = 0;           // added to each button's design left when moved
};

BrowserLayout compute_browser_layout(const BrowserLayoutInput& in);

// The grid's width after its first drawing: narrower than 779 pixels it takes the last cell's
// right edge, then room for a vertical scroll bar when not all rows fit.
int grid_width_after_first_draw(int grid_width, int last_cell_right, int grid_rows, int visible_rows);

}  // namespace mk
