#include <gtest/gtest.h>

#include "browser/btab_layout.h"

namespace mk {
namespace {

constexpr int design_window_width = 796;  // 790 client pixels and a 3-pixel frame on each side

BrowserLayoutInput backup_list(int rows, int current_row) {
  BrowserLayoutInput in;
  in.work_area_width = 1024;
  in.work_area_height = 740;
  in.window_width = design_window_width;
  in.row_count = rows;
  in.column_widths = {50};
  in.current_row = current_row;
  return in;
}

TEST(BrowserLayout, ThreeRowsFitWithoutScrollBars) {
  const BrowserLayout l = compute_browser_layout(backup_list(3, 3));
  EXPECT_EQ(l.visible_rows, 4);
  EXPECT_EQ(l.window_height, 284);  // 4 * 21 + 100, and 100 more below five rows
  EXPECT_EQ(l.grid_height, 88);
  EXPECT_FALSE(l.horizontal_scroll_bar);
  EXPECT_FALSE(l.vertical_scroll_bar);
  EXPECT_EQ(l.column_pixels, std::vector<int>{404});
  EXPECT_EQ(l.grid_width, 404);  // T = 424, less the unneeded vertical scroll bar
  EXPECT_EQ(l.grid_left, (design_window_width - 404) / 2);
  EXPECT_EQ(l.window_width, design_window_width);  // the hidden button still needs 785 + 32
  EXPECT_EQ(l.top_row, 1);
}

TEST(BrowserLayout, HundredRowsScrollVerticallyFromTheCurrentRow) {
  const BrowserLayout l = compute_browser_layout(backup_list(100, 100));
  EXPECT_EQ(l.visible_rows, 30);
  EXPECT_EQ(l.window_height, 730);
  EXPECT_EQ(l.grid_height, 634);
  EXPECT_TRUE(l.vertical_scroll_bar);
  EXPECT_FALSE(l.horizontal_scroll_bar);
  EXPECT_EQ(l.grid_width, 424);
  EXPECT_EQ(l.top_row, 73);  // 101 - 30 + 2
  EXPECT_EQ(compute_browser_layout(backup_list(100, 5)).top_row, 5);
}

TEST(BrowserLayout, WideTablesTakeTheWorkAreaWidth) {
  BrowserLayoutInput in = backup_list(100, 1);
  in.column_widths = {60, 40};  // 484 + 324 = 808 pixels > 770
  const BrowserLayout l = compute_browser_layout(in);
  EXPECT_EQ(l.grid_width, 828);
  EXPECT_EQ(l.grid_left, 2);
  EXPECT_EQ(l.window_width, 2 + 828 + 32);  // first the work area's 1024, then shrunk to the grid
  EXPECT_TRUE(l.buttons_moved);
  EXPECT_EQ(l.button_offset, 22);
}

TEST(BrowserLayout, TooWideForTheScreenGetsBothScrollBars) {
  BrowserLayoutInput in = backup_list(100, 1);
  in.work_area_width = 800;
  in.column_widths = {100, 100};  // 1608 pixels
  const BrowserLayout l = compute_browser_layout(in);
  EXPECT_TRUE(l.horizontal_scroll_bar);
  EXPECT_TRUE(l.vertical_scroll_bar);
  EXPECT_EQ(l.grid_width, 780);
  EXPECT_EQ(l.grid_height, 30 * 21 - 21);
  EXPECT_EQ(l.grid_left, 2);
}

TEST(BrowserLayout, FirstDrawingFitsTheGridWidthOnce) {
  EXPECT_EQ(grid_width_after_first_draw(404, 410, 4, 4), 410);
  EXPECT_EQ(grid_width_after_first_draw(424, 410, 101, 30), 430);
  EXPECT_EQ(grid_width_after_first_draw(780, 1700, 101, 30), 800);
}

}  // namespace
}  // namespace mk
