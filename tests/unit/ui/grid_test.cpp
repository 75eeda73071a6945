// The string grid of the form model: geometry, keyboard navigation, the wheel, the default
// drawing states, and the grid in the headless backend (transcript cells, select, dblclick,
// painting of the cells in view).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace mk::ui::test {
namespace {

// A window with a header row, `rows` data rows of two columns and a grid that shows ten of them.
struct GridForm : Form {
  Grid grid{*this, "tab"};
  Button ende{*this, "button_ende"};
  explicit GridForm(int rows) : Form("Tbtabfrm") {
    grid.set_col_count(2);
    grid.set_row_count(rows + 1);
    grid.set_col_width(0, 100);
    grid.set_col_width(1, 60);
    grid.scroll_bars = ScrollBars::vertical;
    // 2 border pixels on each side, the header and ten rows of 21 pixels.
    grid.set_bounds({10, 40, 200, 11 * 21 + 4});
    grid.set_cell(0, 0, "#####Kopf");
    grid.set_cell(1, 0, "B");
    for (int r = 1; r <= rows; ++r) {
      grid.set_cell(0, r, "    " + std::to_string(r % 10) + "Zeile " + std::to_string(r));
      grid.set_cell(1, r, "x");
    }
    ende.set_text("&Ende");
    ende.on_click = [this] { close(); };
  }
};

class GridTest : public UiTest {};

TEST_F(GridTest, GeometryFollowsTheRowHeightTheLinesAndTheScrollBars) {
  GridForm f(50);
  Grid& g = f.grid;
  EXPECT_TRUE(g.shows_vertical_scroll_bar());
  EXPECT_FALSE(g.shows_horizontal_scroll_bar());
  EXPECT_EQ(g.client_width(), 200 - 4 - Grid::scroll_bar_size);
  EXPECT_EQ(g.client_height(), 11 * 21);
  EXPECT_EQ(g.visible_row_count(), 10);
  EXPECT_EQ(g.max_top_row(), 41);
  Rect r;
  ASSERT_TRUE(g.cell_rect(1, 3, r));
  EXPECT_EQ(r, (Rect{101, 63, 60, 20}));
  EXPECT_FALSE(g.cell_rect(0, 11, r));  // below the view
  int col = -1;
  int row = -1;
  ASSERT_TRUE(g.cell_at(100, 62, col, row));
  EXPECT_EQ(col, 0);  // the line belongs to the cell on its left and above
  EXPECT_EQ(row, 2);
  EXPECT_FALSE(g.cell_at(170, 5, col, row));  // right of the last column

  GridForm few(3);
  EXPECT_FALSE(few.grid.shows_vertical_scroll_bar());
  few.grid.scroll_bars = ScrollBars::both;
  few.grid.set_col_width(1, 400);
  EXPECT_TRUE(few.grid.shows_horizontal_scroll_bar());
  EXPECT_EQ(few.grid.client_height(), 11 * 21 - Grid::scroll_bar_size);
}

TEST_F(GridTest, KeysMoveTheCurrentRowAndKeepItInView) {
  struct Step {
    int key;
    int row;
    int top;
  };
  GridForm f(50);
  Grid& g = f.grid;
  g.row_select = true;
  const Step steps[] = {
      {key_up, 1, 1},         {key_down, 2, 1},        {key_page_down, 12, 11},
      {key_down, 13, 11},     {key_end, 50, 41},       {key_down, 50, 41},
      {key_page_up, 40, 31},  {key_home, 1, 1},        {key_page_up, 1, 1},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(g.key_down(s.key));
    EXPECT_EQ(g.row(), s.row) << s.key;
    EXPECT_EQ(g.top_row(), s.top) << s.key;
  }
  EXPECT_FALSE(g.key_down(key_f1));
  g.set_row(30);
  EXPECT_EQ(g.top_row(), 21);
  g.set_top_row(100);
  EXPECT_EQ(g.top_row(), 41);
  g.set_row(0);  // the header cannot be the current row
  EXPECT_EQ(g.row(), 1);
}

TEST_F(GridTest, TheWheelMovesTheRowUnlessAHandlerTakesIt) {
  GridForm f(50);
  Grid& g = f.grid;
  g.mouse_wheel(-3);
  EXPECT_EQ(g.row(), 4);
  g.mouse_wheel(1);
  EXPECT_EQ(g.row(), 3);
  g.on_mouse_wheel = [](int, bool& handled) { handled = true; };
  g.mouse_wheel(-1);
  EXPECT_EQ(g.row(), 3);
}

TEST_F(GridTest, DefaultDrawingColoursFollowTheSelectionOptions) {
  struct Recorder : Canvas {
    Color brush = 0;
    std::string text;
    void fill_rect(const Rect&) override { brush = brush_color; }
    void text_out(int, int, const std::string& t) override { text = t; }
  };
  GridForm f(5);
  Grid& g = f.grid;
  f.set_active_control(&g);
  g.set_row(2);
  auto brush = [&](int col, int row) {
    Recorder canvas;
    g.draw_cell(canvas, col, row, Rect{});
    return canvas.brush;
  };
  EXPECT_EQ(brush(0, 0), colors::button_face);
  EXPECT_EQ(brush(0, 1), colors::white);
  EXPECT_EQ(brush(0, 2), colors::white);  // the focused cell alone is not highlighted
  g.draw_focus_selected = true;
  EXPECT_EQ(brush(0, 2), colors::highlight);
  EXPECT_EQ(brush(1, 2), colors::white);
  g.row_select = true;
  EXPECT_EQ(brush(1, 2), colors::highlight);
  EXPECT_TRUE(g.draw_state(0, 2).focused);
  EXPECT_FALSE(g.draw_state(1, 2).focused);
}

TEST_F(GridTest, TheTranscriptListsTheShownCellsAndTheCurrentRow) {
  use_script("Tbtabfrm select 2\nTbtabfrm click button_ende\n");
  GridForm f(2);
  f.grid.shown_text_of = [&](int col, int row) {
    const std::string& t = f.grid.cell(col, row);
    return col == 0 ? t.substr(std::min<std::size_t>(5, t.size())) : t;
  };
  f.show_modal();
  const std::vector<std::string> windows = events("window");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_NE(windows[0].find(R"("tab":{"text":"","visible":true,"enabled":true,)"
                            R"("cells":[["Kopf","B"],["Zeile 1","x"],["Zeile 2","x"]],"row":1})"),
            std::string::npos)
      << windows[0];
  EXPECT_EQ(f.grid.row(), 2);
}

TEST_F(GridTest, SelectAndDoubleClickActOnTheWaitingWindowsGrid) {
  use_script("Tbtabfrm select 3\nTbtabfrm dblclick\n");
  GridForm f(3);
  std::vector<int> clicked;
  f.grid.on_dbl_click = [&] {
    clicked.push_back(f.grid.row());
    f.close();
  };
  f.show_modal();
  EXPECT_EQ(clicked, std::vector<int>{3});

  for (const char* wrong : {"Tbtabfrm select 4", "Tbtabfrm select 0", "Tbtabfrm select x",
                            "Tbtabfrm dblclick 2"}) {
    use_script(wrong);
    GridForm again(3);
    EXPECT_THROW(again.show_modal(), script::ScriptError) << wrong;
  }
  use_script("Tinfofrm select 1");
  InfoForm info;
  EXPECT_THROW(info.show_modal(), script::ScriptError);
}

TEST_F(GridTest, TheCellsInViewArePaintedWhenShownAndWhenTheViewMoves) {
  use_script("Tbtabfrm key PageDown\nTbtabfrm click button_ende\n");
  GridForm f(50);
  f.grid.row_select = true;
  std::vector<std::vector<int>> painted_rows;
  f.grid.on_draw_cell = [&](int col, int row, const Rect& r, GridDrawState, Canvas& canvas) {
    if (col == 0 && row == 0) painted_rows.emplace_back();
    if (col == 0) painted_rows.back().push_back(row);
    canvas.text_out(r.left, r.top, f.grid.cell(col, row));
  };
  f.show_modal();
  ASSERT_EQ(painted_rows.size(), 2u);
  EXPECT_EQ(painted_rows[0].front(), 0);
  EXPECT_EQ(painted_rows[0][1], 1);
  EXPECT_EQ(painted_rows[0].back(), 10);
  EXPECT_EQ(painted_rows[1][1], 11);
  EXPECT_EQ(painted_rows[1].back(), 20);
  EXPECT_TRUE(backend().last_painting().empty());  // forgotten with the window
}

}  // namespace
}  // namespace mk::ui::test
