// Building browse tables: tabs, texts put into rows, the column layout, the rows files of the
// nested levels, and what show_browse_table does before and after the window.
#include "browser/browse_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "program_ends.h"
#include "runtime/environment.h"
#include "runtime/shared_state.h"

namespace mk {
namespace {

namespace fs = std::filesystem;

struct TabCase {
  std::string in;
  std::string out;
};

class ExpandTabs : public ::testing::TestWithParam<TabCase> {};

// Each case's input goes through expand_tabs, which must leave the text in the case's output
// field; results are capped at 164 characters, so text past that is cut.
TEST_P(ExpandTabs, TheCharacterAfterATabLandsOnTheNextPosition8nPlus1) {
  std::string text = GetParam().in;
  expand_tabs(text);
  EXPECT_EQ(text, GetParam().out);
}

// Worked cap: 160 x's plus a tab would run to position 168, but only 4 blanks fit before 164, so
// "yz" is lost. Likewise 170 tabs give exactly 164 blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTabs,
    ::testing::Values(TabCase{"ab\tc", "ab      c"},          // c at position 9
                      TabCase{"1234567\tx", "1234567 x"},     // a tab at 8 stays one blank
                      TabCase{"\t", "        "},
                      TabCase{"12345678\tx", "12345678        x"},
                      TabCase{"a\tb\tc", "a       b       c"},
                      TabCase{"kein Tab", "kein Tab"},
                      TabCase{std::string(160, 'x') + "\tyz", std::string(160, 'x') + "    "},
                      TabCase{std::string(170, '\t'), std::string(164, ' ')}));

class BrowseTableTest : public test::BrowserFixture {
 protected:
  // Reads the shared row buffer's text as a std::string, so tests can compare and index it.
  std::string text() { return row().row_text.str(); }

  // A table like the backup listing with the given row keys.
  void keyed_listing(const std::vector<int>& keys) {
    // Fifty characters wide with no separators, so one column. Each key is written as 5-character
    // text at position 1 and also stored as the row's key; the append result goes through check_io
    // with 201.
    begin_browse_table(50, {}, "Vorhandene Sicherungen");
    for (int key : keys) {
      begin_browse_row();
      put_browse_text(1, int_to_text(key, 5));
      row().row_key = key;
      check_io(201, append_browse_row());
    }
  }
};

// The key and italic flag set before begin_browse_row show that it resets them. It also counts the
// row: row_count is 1 here without any append.
TEST_F(BrowseTableTest, ANewRowHasTheDefaultsAndTheColumnMarks) {
  BrowseSeparators separators{};
  separators[0] = 10;
  separators[1] = 20;
  begin_browse_table(30, separators, "Titel");
  row().row_key = 99;
  row().italic = 1;
  begin_browse_row();
  EXPECT_EQ(row().text_color.str(), "1");
  EXPECT_EQ(row().back_color.str(), "4");
  EXPECT_EQ(row().strike_out, 0);
  EXPECT_EQ(row().italic, 0);
  EXPECT_EQ(row().row_key, 0);
  // blanks(164) gives 162 blanks; the marks stand at 10, 20 and the end mark 31.
  std::string expected(162, ' ');
  // Indexes are 0-based, so the mark for position p sits at p-1.
  expected[9] = expected[19] = expected[30] = '\xB3';
  EXPECT_EQ(text(), expected);
  EXPECT_EQ(current_browse_table().row_count, 1);
}

TEST_F(BrowseTableTest, PutBrowseTextOverwritesFromItsPositionOnly) {
  begin_browse_table(50, {}, "Titel");
  begin_browse_row();
  const std::string before = text();
  put_browse_text(10, "Satz");
  std::string expected = before;
  expected.replace(9, 4, "Satz");
  EXPECT_EQ(text(), expected);

  // The tab expands first, so "a\tb" becomes nine characters. It overwrites positions 1-9 and
  // leaves "Satz" at 10.
  put_browse_text(1, "a\tb");  // expanded: b at 9
  EXPECT_EQ(text().substr(0, 13), "a       bSatz");
  EXPECT_EQ(text().size(), before.size());

  // 159 kept characters plus only "01234" make 164. The rest of the text is dropped, not appended.
  put_browse_text(160, "0123456789");  // the row stays 164 characters
  EXPECT_EQ(text().size(), 164u);
  EXPECT_EQ(text().substr(159), "01234");

  begin_browse_row();
  // Besides the existing note: the tail is kept from position 2, so only one character is replaced
  // and the row grows from 162 to 163.
  put_browse_text(0, "xy");  // position 0: Pascal's Copy from 1
  EXPECT_EQ(text().substr(0, 4), "xy  ");
  EXPECT_EQ(text().size(), 163u);
}

// With no separators, the whole line length is one column, separator 0 becomes line length plus
// one (51), and the title is cut to the line length.
TEST_F(BrowseTableTest, SeparatorsGiveTheColumns) {
  begin_browse_table(50, {}, std::string(60, 't'));
  const BrowseTable& listing = current_browse_table();
  EXPECT_EQ(listing.column_count, 1);
  EXPECT_EQ(listing.column_widths[0], 50);
  EXPECT_EQ(listing.separators[0], 51);
  EXPECT_EQ(listing.table_title.str(), std::string(50, 't'));
  EXPECT_EQ(listing.line_length, 50);
  EXPECT_EQ(listing.current_row, 1);
  EXPECT_EQ(listing.row_count, 0);

  BrowseSeparators three{};
  three[0] = 10;
  three[1] = 20;
  begin_browse_table(30, three, "x");
  const BrowseTable& table = current_browse_table();
  EXPECT_EQ(table.column_count, 3);
  // Widths for separators 10 and 20 on a 30 line: 10-1=9, 20-10-1=9, and the last is 30-20=10.
  EXPECT_EQ((std::vector<int>{table.column_widths[0], table.column_widths[1],
                              table.column_widths[2]}),
            (std::vector<int>{9, 9, 10}));

  BrowseSeparators full{};
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(5 * (i + 1));
  begin_browse_table(200, full, "x");
  // With every separator slot filled, the column count stops at 22.
  EXPECT_EQ(current_browse_table().column_count, 22);
  EXPECT_EQ(current_browse_table().column_widths[21], 4);

  BrowseSeparators backwards{};
  backwards[0] = 20;
  backwards[1] = 10;
  begin_browse_table(30, backwards, "x");  // a width below 0 becomes an empty column
  // Worked: 10-20-1 is -11, clamped to 0; the last column is 30-10=20.
  EXPECT_EQ(current_browse_table().column_widths[1], 0);
  EXPECT_EQ(current_browse_table().column_widths[2], 20);
}

TEST_F(BrowseTableTest, StartingATableResetsTheRoutines) {
  int calls = 0;
  // The lambdas would count calls if they survived. Calls staying 0 proves begin_browse_table
  // replaced both routines, and it also clears the row routine flag.
  browser.browse_print_routine = [&] { ++calls; };
  browser.browse_row_routine = [&] { ++calls; };
  browser.browse_row_routine_on = 1;
  keyed_listing({7});
  browser.browse_print_routine();
  browser.browse_row_routine();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(browser.browse_row_routine_on, 0);
}

TEST_F(BrowseTableTest, EachLevelHasItsRowsFileAndEndingReopensTheOneBelow) {
  keyed_listing({4, 5});
  EXPECT_EQ(browser.browse_level, 1);
  // Each nesting level gets its own rows file named bbb plus the level number.
  EXPECT_EQ(current_browse_table().rows_file_name.str(), "C:\\WMERAKOND\\bbb1");
  EXPECT_EQ(rows_on_disk(1), 2u);
  // Record indexes are 0-based, so index 1 is the second row, key 5.
  EXPECT_EQ(read_record(1).row_key, 5);

  keyed_listing({6});
  EXPECT_EQ(browser.browse_level, 2);
  EXPECT_EQ(current_browse_table().rows_file_name.str(), "C:\\WMERAKOND\\bbb2");
  EXPECT_EQ(rows_on_disk(2), 1u);
  EXPECT_EQ(rows_on_disk(1), 2u);

  end_browse_table();
  EXPECT_EQ(browser.browse_level, 1);
  // Ending level 2 brings back level 1's row count and reopens bbb1, whose first record is
  // readable again.
  EXPECT_EQ(current_browse_table().row_count, 2);
  EXPECT_EQ(read_record(0).row_key, 4);

  // Starting level 2 again empties its file.
  keyed_listing({});
  EXPECT_EQ(rows_on_disk(2), 0u);
  end_browse_table();
  end_browse_table();
  EXPECT_EQ(browser.browse_level, 0);
  EXPECT_FALSE(browser.rows_file.is_open());
  end_browse_table();  // nothing to end
  EXPECT_EQ(browser.browse_level, 0);
}

TEST_F(BrowseTableTest, ATableBeyondTheHundredthIsAProgramErrorAndTakesNoRows) {
  // One hundred nested tables open without any error window.
  for (int level = 1; level <= 100; ++level) keyed_listing({level});
  EXPECT_TRUE(events_starting("window Tinfofrm").empty());
  EXPECT_TRUE(fs::exists(host_path('C', "WMERAKOND/bbb100")));

  // The 101st still raises the level but reports error 9101 of kind 4, creates no file and counts
  // neither appended row.
  keyed_listing({101, 102});
  EXPECT_EQ(browser.browse_level, 101);
  EXPECT_EQ(windows().back()["Label1"].text, "Interner Programmfehler 9101");
  EXPECT_EQ(shared().master_record.error_kind(), 4);
  EXPECT_EQ(shared().master_record.error_number(), 9101);
  EXPECT_FALSE(fs::exists(host_path('C', "WMERAKOND/bbb101")));
  EXPECT_EQ(current_browse_table().row_count, 0);

  EXPECT_EQ(show_browse_table(0, 1, 0, 0, 0), BrowseOutcome::not_shown);
  EXPECT_EQ(events().back(), "msgbox Keine Information vorhanden");

  end_browse_table();
  // Ending the failed level returns to level 100 with its file and single row intact.
  EXPECT_EQ(browser.browse_level, 100);
  EXPECT_EQ(rows_on_disk(100), 1u);
  EXPECT_EQ(read_record(0).row_key, 100);
}

TEST_F(BrowseTableTest, ARowsFileThatCannotBeCreatedEndsTheProgram) {
  // With the folder gone the rows file cannot be created, so the program ends fatally with 9101.
  fs::remove_all(host_path('C', "WMERAKOND"));
  const ProgramEnd end = test::ended_by([] { begin_browse_table(50, {}, "x"); });
  EXPECT_EQ(end.how, EndHow::fatal);
  EXPECT_EQ(shared().master_record.error_number(), 9101);
}

TEST_F(BrowseTableTest, AnEmptyTableIsNotShown) {
  keyed_listing({});
  EXPECT_EQ(show_browse_table(0, 1, 0, 0, 0), BrowseOutcome::not_shown);
  EXPECT_EQ(events_starting("window"), std::vector<std::string>{});
  EXPECT_EQ(events().back(), "msgbox Keine Information vorhanden");
}

TEST_F(BrowseTableTest, ShowingSetsTheSettingsAndTheHelpPage) {
  keyed_listing({1});
  struct Case {
    std::uint16_t help;
    std::uint8_t select;
    std::uint16_t expected_help;
  };
  // Help 0 becomes 962 only when selection is on; a nonzero help number is kept. The last three
  // arguments, all 1 here, land in the print, lines and db flags.
  for (const Case c : {Case{0, 1, 962}, Case{0, 0, 0}, Case{42, 1, 42}}) {
    show_browse_table(c.help, c.select, 1, 1, 1);
    EXPECT_EQ(shared().help_number, c.expected_help) << c.help << " " << int(c.select);
    EXPECT_EQ(browser.browse_select_on, c.select);
    EXPECT_EQ(browser.browse_print_on, 1);
    EXPECT_EQ(browser.browse_lines_on, 1);
    EXPECT_EQ(browser.browse_db_on, 1);
  }
}

}  // namespace
}  // namespace mk
