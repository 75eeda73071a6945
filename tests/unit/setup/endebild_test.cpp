// The finish of a setup run and its end screen.
#include "setup/endebild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browse_table.h"
#include "program_ends.h"
#include "program_fixture.h"
#include "runtime/shared_state.h"
#include "ui/headless/headless_backend.h"

namespace mk {
namespace {

namespace fs = std::filesystem;

class EndScreenTest : public test::ProgramFixture {
 protected:
  // Clears the end screen's remembered size decision and the browse tables. It also creates the
  // WMERAKOND folders on C and D, from which the finish removes files.
  EndScreenTest() {
    reset_endebild();
    reset_browse_tables();
    fs::create_directories(host_path('C', "WMERAKOND"));
    fs::create_directories(host_path('D', "WMERAKOND"));
  }
  // Resets the browse tables again, so an open rows file does not carry over into the next test.
  ~EndScreenTest() override { reset_browse_tables(); }

  void touch(char drive, const std::string& name) {
    test::write_file_bytes(host_path(drive, "WMERAKOND/" + name), test::bytes_of("x"));
  }
  bool present(char drive, const std::string& name) const {
    return fs::exists(host_path(drive, "WMERAKOND/" + name));
  }
  // Finishing ends the program, so ended_by runs finish_setup and returns how the program ended.
  ProgramEnd finish(std::string_view caption) {
    return test::ended_by([&] { finish_setup(caption); });
  }
  // A Tendebildfrm created while the screen's work area is `width` pixels wide.
  ui::WindowState created_on(int width, int* outer_width = nullptr) {
    std::ostringstream transcript;
    // The script is empty. The work area {0, 0, width, 600} is the only thing that varies between
    // the cases.
    ui::headless::HeadlessBackend backend(transcript, ui::script::Script::parse(""),
                                          {{0, 0, width, 600}});
    ui::application().set_backend(&backend);
    ui::WindowState state;
    {
      Tendebildfrm screen;
      state = screen.window_state;
      if (outer_width) *outer_width = screen.outer_width;
      EXPECT_EQ(screen.position, ui::Position::screen_center);
    }
    script("");  // the fixture's own backend again
    return state;
  }
};

TEST_F(EndScreenTest, RemovesRowsFilesUpTo100AndTheWorkFileThenEndsWithCode0) {
  start_with_catalog(test::with(test::full_catalog(), {'T', 9610, "Vielen Dank!"}));
  for (const char* name : {"bbb1", "bbb7", "bbb100", "bbb101", "ddd"}) touch('C', name);
  // The caption is 90 characters long, and the window event shows only the first 80.
  const std::string caption(90, 'k');

  const ProgramEnd end = finish(caption);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.how, EndHow::exit);
  // Rows files up to bbb100 and the work file ddd are removed. bbb101 lies past the range and
  // stays.
  for (const char* gone : {"bbb1", "bbb7", "bbb100", "ddd"}) EXPECT_FALSE(present('C', gone)) << gone;
  EXPECT_TRUE(present('C', "bbb101"));

  const std::vector<std::string> expected = {"window Tendebildfrm " + caption.substr(0, 80),
                                             "close Tendebildfrm"};
  EXPECT_EQ(events(), expected);
  const test::ShownWindow& w = windows().front();
  EXPECT_EQ(w["Label1"].text, "Vielen Dank!");
  EXPECT_EQ(w["Label2"].text, "TELUMA-Software");
  EXPECT_EQ(w.color, ui::colors::navy);
  EXPECT_FALSE(w.system_menu);
}

TEST_F(EndScreenTest, StaysTwoSecondsAndClosesByItself) {
  // The screen's two-second stay shows as at least 2000 ms of elapsed ticks.
  const std::uint32_t start = platform().tick_count();
  finish("Installationsprogramm");
  EXPECT_GE(platform().tick_count() - start, 2000u);
  EXPECT_EQ(events().back(), "close Tendebildfrm");
}

TEST_F(EndScreenTest, WithoutEnvironmentTheWorkFileOfTheCurrentDriveGoes) {
  // Without an environment, the current drive D decides which ddd is removed, so the one on C
  // stays.
  ASSERT_EQ(platform().set_current_directory("D:\\"), 0);
  for (char drive : {'C', 'D'}) touch(drive, "ddd");
  touch('D', "bbb3");
  const ProgramEnd end = finish("abgebrochen");
  EXPECT_EQ(end.code, 0);
  EXPECT_FALSE(present('D', "ddd"));
  EXPECT_FALSE(present('D', "bbb3"));
  EXPECT_TRUE(present('C', "ddd"));
  ASSERT_FALSE(windows().empty());
  EXPECT_EQ(windows().front()["Label1"].text, "") << "no catalog: T 9610 is empty";
}

TEST_F(EndScreenTest, TheOpenRowsFileOfTheCurrentTableIsClosedAndRemoved) {
  start_with_catalog();
  // Opening a browse table creates the rows file bbb1 on C and leaves it open.
  begin_browse_table(20, {}, "Tabelle");
  ASSERT_TRUE(present('C', "bbb1"));
  ASSERT_TRUE(browser.rows_file.is_open());
  finish("x");
  EXPECT_FALSE(browser.rows_file.is_open());
  EXPECT_FALSE(present('C', "bbb1"));
}

TEST_F(EndScreenTest, IsMaximisedUpTo800PixelsOfWorkAreaElseSmallAndCentred) {
  struct Case {
    int width;
    ui::WindowState state;
    int outer_width;
  };
  // At 800 px or less the screen is maximized and outer_width stays 0. From 801 px it is normal
  // and 808 px wide.
  for (const Case c : {Case{800, ui::WindowState::maximized, 0},
                       Case{801, ui::WindowState::normal, 808},
                       Case{1024, ui::WindowState::normal, 808}}) {
    SCOPED_TRACE(c.width);
    // Each case must start undecided, because the first creation fixes the state for the run.
    reset_endebild();
    int outer = -1;
    EXPECT_EQ(created_on(c.width, &outer), c.state);
    EXPECT_EQ(outer, c.outer_width);
  }
}

TEST_F(EndScreenTest, TheFirstCreationDecidesTheSizeForTheRun) {
  // Decided as normal at 1024 px, so a later 640 px keeps normal until reset_endebild.
  EXPECT_EQ(created_on(1024), ui::WindowState::normal);
  EXPECT_EQ(created_on(640), ui::WindowState::normal);
  reset_endebild();
  EXPECT_EQ(created_on(640), ui::WindowState::maximized);
  EXPECT_EQ(created_on(1280), ui::WindowState::maximized);
}

TEST_F(EndScreenTest, EveryControlFitsTheSmallWindow) {
  Tendebildfrm screen;
  // The small window is 580 px high.
  EXPECT_EQ(screen.outer_height, 580);
  for (const ui::Control* c : screen.controls()) {
    // Within the client area of an 808 x 580 window with its border and caption.
    EXPECT_LE(c->bounds().right(), 800) << c->name();
    EXPECT_LE(c->bounds().bottom(), 550) << c->name();
  }
}

}  // namespace
}  // namespace mk
