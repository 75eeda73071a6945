#include "browser/btab_layout.h"

#include <algorithm>

namespace mk {
namespace {

// The hidden end-of-row button's design place: the window is never made narrower than it.
constexpr int button_db_left = 632;
constexpr int button_db_width = 153;

}  // namespace

BrowserLayout compute_browser_layout(const BrowserLayoutInput& in) {
  BrowserLayout out;
  const int n = in.row_count;

  out.visible_rows = (in.work_area_height - 100) / browse_row_pixels;
  if (n + 1 < out.visible_rows) out.visible_rows = n + 1;
  out.window_height = out.visible_rows * browse_row_pixels + 100;
  if (out.visible_rows < 5) out.window_height += 100;

  int s = 0;
  for (auto w : in.column_widths) {
    out.column_pixels.push_back(w * 8 + 4);
    s += w * 8 + 4;
  }
  out.window_width = s > 770 ? in.work_area_width : in.window_width;

  const int t = s + 20;
  if (t < out.window_width - 20) {
    out.grid_width = t;
  } else {
    out.grid_width = out.window_width - 20;
    out.horizontal_scroll_bar = true;
  }

  out.grid_height = out.visible_rows * browse_row_pixels + 4;
  if (n < out.visible_rows) {
    if (t > out.window_width - 20)
      out.grid_height += browse_row_pixels;
    else
      out.grid_width -= 20;
  } else {
    out.horizontal_scroll_bar = false;
    out.vertical_scroll_bar = true;
  }

  out.grid_left = 2;
  if (t > out.grid_width && n + 1 > out.visible_rows) {
    out.horizontal_scroll_bar = out.vertical_scroll_bar = true;
    out.grid_height = out.visible_rows * browse_row_pixels - browse_row_pixels;
  } else if (out.window_width < 800) {
    out.grid_left = (out.window_width - out.grid_width) / 2;
  }

  if (out.grid_width > 810) {
    out.buttons_moved = true;
    out.button_offset = out.grid_left + 20;
  }

  if (n + 1 > out.visible_rows)
    out.top_row = in.current_row + out.visible_rows > n + 1 ? n + 1 - out.visible_rows + 2 : in.current_row;

  const int db_left = button_db_left + (out.buttons_moved ? out.button_offset : 0);
  const int right = std::max(out.grid_left + out.grid_width, db_left + button_db_width);
  if (right + 32 < out.window_width) out.window_width = right + 32;
  return out;
}

int grid_width_after_first_draw(int grid_width, int last_cell_right, int grid_rows, int visible_rows) {
  int width = grid_width < 779 ? last_cell_right : grid_width;
  if (grid_rows > visible_rows) width += 20;
  return width;
}

}  // namespace mk
