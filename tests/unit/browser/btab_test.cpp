// The table browser window: its size and cells as FormCreate leaves them, the drawing of each
// cell from the row's record, and how the user chooses a row or leaves without one.
#include "browser/btab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "program_ends.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
using test::RowLook;

// Records what one cell's drawing did.
struct CellCanvas final : ui::Canvas {
  std::optional<ui::Color> filled_with;
  std::string text;
  int x = 0;
  int y = 0;
  ui::Color text_brush = 0;
  ui::Color text_color = 0;
  unsigned text_style = 0;
  void fill_rect(const ui::Rect&) override { filled_with = brush_color; }
  void text_out(int at_x, int at_y, const std::string& t) override {
    text = t;
    x = at_x;
    y = at_y;
    text_brush = brush_color;
    text_color = font_color;
    text_style = font_style;
  }
};

class BtabTest : public test::BrowserFixture {
 protected:
  // The window as its creation leaves it, not shown, with the settings show_browse_table sets.
  std::unique_ptr<Tbtabfrm> created(std::uint8_t select = 1, std::uint8_t print = 0,
                                    std::uint16_t help = 962) {
    browser.browse_select_on = select;
    browser.browse_print_on = print;
    shared().help_number = help;
    return std::make_unique<Tbtabfrm>();
  }

  static CellCanvas draw(Tbtabfrm& w, int col, int row) {
    CellCanvas canvas;
    ui::Rect r;
    EXPECT_TRUE(w.tab.cell_rect(col, row, r)) << "cell " << col << "," << row << " not in view";
    w.tab.draw_cell(canvas, col, row, r);
    return canvas;
  }

  static std::vector<std::string> shown_row(const Tbtabfrm& w, int row) {
    std::vector<std::string> texts;
    for (int col = 0; col < w.tab.col_count(); ++col) texts.push_back(w.tab.shown_text(col, row));
    return texts;
  }
};

TEST_F(BtabTest, TheWindowIsSizedForTheScreenAndTheTable) {
  struct Case {
    int rows;
    int current_row;
    int window_height;
    ui::Rect grid;
    ui::ScrollBars bars;
    int top_row;
  };
  // The headless work area is 1024 x 738: 30 visible rows, as on a 740-pixel one.
  for (const Case c : {Case{3, 3, 284, {196, 48, 404, 88}, ui::ScrollBars::none, 1},
                       // The top row 101 - 30 + 2 = 73 would leave a blank line under row 100.
                       Case{100, 100, 730, {186, 48, 424, 634}, ui::ScrollBars::vertical, 72},
                       Case{100, 5, 730, {186, 48, 424, 634}, ui::ScrollBars::vertical, 5}}) {
    SCOPED_TRACE(c.rows);
    listing(c.rows);
    current_browse_table().current_row = static_cast<std::uint16_t>(c.current_row);
    const auto w = created();
    EXPECT_EQ(w->visible_rows, c.rows == 3 ? 4 : 30);
    EXPECT_EQ(w->outer_width, btab_design_outer_width);
    EXPECT_EQ(w->outer_height, c.window_height);
    EXPECT_EQ(w->position, ui::Position::screen_center);
    EXPECT_EQ(w->tab.bounds(), c.grid);
    EXPECT_EQ(w->tab.scroll_bars, c.bars);
    EXPECT_EQ(w->tab.row_count(), c.rows + 1);
    EXPECT_EQ(w->tab.col_count(), 1);
    EXPECT_EQ(w->tab.col_width(0), 404);
    EXPECT_EQ(w->tab.top_row(), c.top_row);
    EXPECT_EQ(w->tab.row(), c.current_row);
    EXPECT_EQ(w->button_ende.bounds().left, 176);  // the grid is not wider than 810
    end_browse_table();
  }
}

TEST_F(BtabTest, CaptionsButtonsAndModesFollowTheSettings) {
  listing(2);
  browser.browse_caption = "Datenr\xFC" "cksicherung";
  for (std::uint8_t select : {0, 1}) {
    const auto w = created(select, select, select ? 962 : 0);
    EXPECT_EQ(w->caption(), "Datenr\xFC" "cksicherung");
    EXPECT_EQ(w->button_ende.text(), "&Schlie\xDF" "en");
    EXPECT_EQ(w->button_druck.text(), "&Drucken");
    EXPECT_EQ(w->button_hilfe.text(), "&Hilfe");
    EXPECT_EQ(w->button_druck.enabled(), select == 1);
    EXPECT_EQ(w->button_hilfe.enabled(), select == 1);
    EXPECT_FALSE(w->button_db.visible());
    EXPECT_FALSE(w->button_mail.visible());
    EXPECT_FALSE(w->button_extra.visible());
    EXPECT_EQ(w->key_preview, select == 1);
    EXPECT_EQ(w->tab.row_select, select == 1);
    EXPECT_TRUE(w->tab.draw_focus_selected);
    EXPECT_EQ(w->tab.font().name, "Lucida Console");
    EXPECT_EQ(w->tab.font().height, 13);
    EXPECT_FALSE(w->row_chosen());
    EXPECT_EQ(w->first_draw_pending, 1);
  }
}

TEST_F(BtabTest, HeaderAndCellsAreCutAtTheSeparatorsAndNeverShowRecordNumbers) {
  BrowseSeparators separators{};
  separators[0] = 6;
  separators[1] = 12;
  table(20, separators, "Nr~~~\xB3Name~\xB3" "Betrag~",
        {{"a~b~c\xB3" "de\xDD  \xB3" "f~"}, {"x"}});
  const auto w = created();
  // Header: the first "~" and the first mark become blanks; the first cell has 5 blanks in front.
  EXPECT_EQ(w->tab.cell(0, 0), "     Nr ~~");
  EXPECT_EQ(shown_row(*w, 0), (std::vector<std::string>{"Nr ~~", "Name~", "Betrag~"}));
  // Rows: the first "~" blank, every mark blank, 221 shown as "_".
  EXPECT_EQ(w->tab.cell(0, 1), "    1a b~c");
  EXPECT_EQ(shown_row(*w, 1), (std::vector<std::string>{"a b~c", "de_  ", "f~      "}));
  EXPECT_EQ(shown_row(*w, 2), (std::vector<std::string>{"x    ", "     ", "        "}));
  // The rows file keeps the row as it was built.
  EXPECT_EQ(read_record(0).row_text[1], '~');

  const CellCanvas drawn = draw(*w, 0, 1);
  EXPECT_EQ(drawn.text, "a b~c");
  ui::Rect r;
  w->tab.cell_rect(0, 1, r);
  EXPECT_EQ(drawn.x, r.left + 1);
  EXPECT_EQ(drawn.y, r.top + 2);
  EXPECT_EQ(draw(*w, 0, 0).text, "Nr ~~");

  browser.browse_keep_tilde = 1;
  EXPECT_EQ(shown_row(*created(), 1)[0], "a~b~c");
}

TEST_F(BtabTest, ColourCodesGiveTheirColoursOrTheDefault) {
  struct Case {
    const char* code;
    std::optional<ui::Color> text;
    std::optional<ui::Color> back;
  };
  using namespace ui::colors;
  const Case cases[] = {
      {"1", black, black},     {"2", navy, std::nullopt},   {"3", red, red},
      {"4", std::nullopt, white}, {"5", white, std::nullopt}, {"6", std::nullopt, yellow},
      {"7", std::nullopt, sky_blue}, {"8", maroon, std::nullopt}, {"9", green, green},
      {"0", std::nullopt, std::nullopt}, {"x", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browse_text_color(ShortString<1>(c.code)), c.text) << c.code;
    EXPECT_EQ(browse_back_color(ShortString<1>(c.code)), c.back) << c.code;
  }
}

TEST_F(BtabTest, EachRowIsDrawnInItsColoursAndStyle) {
  table(50, {}, "Titel",
        {{"rot", "3", "4"},
         {"gelb", "1", "6"},
         {"beides", "2", "7", 1, 1},
         {"kursiv", "4", "0", 0, 1},
         {"weiss", "5", "3"}});
  struct Case {
    std::uint8_t select;
    int current_row;
    int row;
    ui::Color brush;
    ui::Color text;
    unsigned style;
  };
  using namespace ui::colors;
  const Case cases[] = {
      // Selected in selection mode: the highlight colours, but text code "3" is still red.
      {1, 1, 1, highlight, red, 0},
      {1, 2, 2, highlight, highlight_text, 0},
      {1, 3, 3, highlight, highlight_text, ui::style::strike_out},
      // Off the selection: the row's codes, "—" codes the grid's text colour on white.
      {1, 1, 2, yellow, black, 0},
      {1, 1, 3, sky_blue, navy, ui::style::strike_out},  // struck out, not italic
      {1, 1, 4, white, window_text, ui::style::italic},
      {1, 1, 5, red, white, 0},
      // A view only: even the current cell shows the row's colours.
      {0, 2, 2, yellow, black, 0},
      {0, 1, 1, white, red, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("select " + std::to_string(c.select) + " row " + std::to_string(c.row));
    current_browse_table().current_row = static_cast<std::uint16_t>(c.current_row);
    const auto w = created(c.select);
    w->set_active_control(c.select ? static_cast<ui::Control*>(&w->tab) : &w->button_ende);
    const CellCanvas drawn = draw(*w, 0, c.row);
    EXPECT_EQ(drawn.filled_with, c.brush);
    EXPECT_EQ(drawn.text_brush, c.brush);
    EXPECT_EQ(drawn.text_color, c.text);
    EXPECT_EQ(drawn.text_style, c.style);
  }
  const CellCanvas header = draw(*created(), 0, 0);
  EXPECT_EQ(header.text_brush, button_face);
  EXPECT_EQ(header.text_style, 0u);
}

TEST_F(BtabTest, EveryDrawingOfACellReadsItsRecordAgain) {
  listing(3);
  const auto w = created();
  EXPECT_EQ(row().row_key, 3);  // the creation read every row
  BrowseRow changed = read_record(1);
  changed.back_color = "6";
  rewrite_record(1, changed);
  EXPECT_EQ(draw(*w, 0, 2).text_brush, ui::colors::yellow);
  EXPECT_EQ(row().row_key, 2);
  EXPECT_EQ(draw(*w, 0, 1).text_brush, ui::colors::highlight);
  EXPECT_EQ(row().row_key, 1);
}

TEST_F(BtabTest, TheFirstDrawingFitsTheGridToItsColumnsOnce) {
  BrowseSeparators separators{};
  separators[0] = 6;
  separators[1] = 12;
  table(20, separators, "Titel", {{"a"}, {"b"}});
  const auto w = created();
  EXPECT_EQ(w->tab.bounds().width, 156);  // 44 + 44 + 68 pixels of columns
  draw(*w, 0, 0);
  EXPECT_EQ(w->first_draw_pending, 1);
  draw(*w, 2, 0);  // the last column: the grid takes its right edge, lines included
  EXPECT_EQ(w->tab.bounds().width, 158);
  EXPECT_EQ(w->first_draw_pending, 0);
  w->tab.set_bounds({w->tab.bounds().left, 48, 300, 88});
  draw(*w, 2, 1);
  EXPECT_EQ(w->tab.bounds().width, 300);
}

TEST_F(BtabTest, TheMouseWheelDoesNotScroll) {
  listing(100);
  current_browse_table().current_row = 50;
  const auto w = created();
  const int top = w->tab.top_row();
  w->tab.mouse_wheel(-1);
  w->tab.mouse_wheel(3);
  EXPECT_EQ(w->tab.row(), 50);
  EXPECT_EQ(w->tab.top_row(), top);
}

TEST_F(BtabTest, EnterOrADoubleClickChoosesTheCurrentRow) {
  for (const char* way : {"Tbtabfrm key Enter", "Tbtabfrm dblclick"}) {
    SCOPED_TRACE(way);
    listing(3);
    current_browse_table().current_row = 3;
    script(std::string("Tbtabfrm select 2\n") + way + "\n");
    EXPECT_EQ(show_browse_table(0, 1, 0, 0, 0), BrowseOutcome::chosen);
    EXPECT_EQ(current_browse_table().current_row, 2);
    EXPECT_EQ(row().row_key, 2);
    EXPECT_EQ(events().back(), "close Tbtabfrm");
    end_browse_table();
  }
}

TEST_F(BtabTest, ShowingAgainSelectsTheRowChosenBefore) {
  listing(3);
  script("Tbtabfrm select 2\nTbtabfrm key Enter\nTbtabfrm key Down\nTbtabfrm key Enter\n");
  EXPECT_EQ(show_browse_table(0, 1, 0, 0, 0), BrowseOutcome::chosen);
  EXPECT_EQ(show_browse_table(0, 1, 0, 0, 0), BrowseOutcome::chosen);
  EXPECT_EQ(current_browse_table().current_row, 3);
  EXPECT_EQ(row().row_key, 3);
}

TEST_F(BtabTest, ADoubleClickWithTheRowRoutineOnCallsItAndStaysOpen) {
  listing(3);
  std::vector<int> keys;
  browser.browse_row_routine = [&] { keys.push_back(row().row_key); };
  browser.browse_row_routine_on = 1;
  script("Tbtabfrm select 2\nTbtabfrm dblclick\nTbtabfrm key Enter\n");
  const BrowseOutcome outcome = show_browse_table(0, 1, 0, 0, 0);
  EXPECT_EQ(keys, std::vector<int>{2});
  EXPECT_EQ(outcome, BrowseOutcome::chosen);  // Enter still chooses
  EXPECT_EQ(current_browse_table().current_row, 2);
}

TEST_F(BtabTest, LeavingWithoutAChoiceKeepsTheCurrentRow) {
  for (const char* way : {"Tbtabfrm close", "Tbtabfrm click button_ende", "Tbtabfrm key Escape"}) {
    SCOPED_TRACE(way);
    listing(3);
    current_browse_table().current_row = 3;
    script(std::string("Tbtabfrm select 1\n") + way + "\n" + "Tbtabfrm close\n");
    EXPECT_EQ(show_browse_table(0, 1, 0, 0, 0), BrowseOutcome::left);
    EXPECT_EQ(current_browse_table().current_row, 3);
    end_browse_table();
  }
}

TEST_F(BtabTest, AViewOnlyTableChoosesNothing) {
  listing(3);
  current_browse_table().current_row = 3;
  // The double click does nothing; Enter presses the focused button_ende. F1 does not reach
  // the window's key handler without key preview.
  script("Tbtabfrm dblclick\nTbtabfrm key F1\nTbtabfrm key Enter\n");
  EXPECT_EQ(show_browse_table(0, 0, 0, 0, 0), BrowseOutcome::left);
  EXPECT_EQ(windows().back().focused, "button_ende");
  EXPECT_EQ(current_browse_table().current_row, 3);
  EXPECT_TRUE(events_starting("window Thilfefrm").empty());
}

TEST_F(BtabTest, F1AndTheHelpButtonShowTheHelpPage) {
  listing(3);
  script("Tbtabfrm key F1\nThilfefrm key Enter\nTbtabfrm click button_hilfe\n"
         "Thilfefrm key Enter\nTbtabfrm close\n");
  show_browse_table(0, 1, 0, 0, 0);
  EXPECT_EQ(events_starting("window Thilfefrm"),
            (std::vector<std::string>(2, "window Thilfefrm Hilfe (962)")));
}

TEST_F(BtabTest, ThePrintButtonCallsThePrintRoutineAndFocusesTheEndButton) {
  listing(3);
  int prints = 0;
  browser.browse_print_routine = [&] { ++prints; };
  // After printing, Enter presses button_ende even in selection mode.
  script("Tbtabfrm click button_druck\nTbtabfrm key Enter\n");
  EXPECT_EQ(show_browse_table(0, 1, 1, 0, 0), BrowseOutcome::left);
  EXPECT_EQ(prints, 1);
}

TEST_F(BtabTest, TheShownRowsAreReadWhenTheyArePainted) {
  listing(100);
  // The creation reads every row; the painting then reads the rows in view, 1 to 29.
  script("Tbtabfrm close\n");
  show_browse_table(0, 1, 0, 0, 0);
  EXPECT_EQ(row().row_key, 29);
  // Page down: rows 30 to 58 are in view and painted.
  script("Tbtabfrm key PageDown\nTbtabfrm close\n");
  show_browse_table(0, 1, 0, 0, 0);
  EXPECT_EQ(row().row_key, 58);
}

TEST_F(BtabTest, ARowsFileShorterThanTheTableIsAFatalFileError) {
  listing(3);
  fs::resize_file(host_path('C', "WMERAKOND/bbb1"), 2 * browse_row_size);
  const ProgramEnd end = test::ended_by([] { show_browse_table(0, 1, 0, 0, 0); });
  EXPECT_EQ(end.how, EndHow::fatal);
  EXPECT_EQ(shared().master_record.error_number(), 104);
  EXPECT_EQ(shared().master_record.error_io_code(), 100);
}

}  // namespace
}  // namespace mk
