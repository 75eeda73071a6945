// The environment start and the policy for file errors.
#include "runtime/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/typed_file.h"
#include "platform/io_codes.h"
#include "program_ends.h"
#include "program_fixture.h"
#include "runtime/messages.h"
#include "runtime/shared_state.h"

namespace mk {
namespace {

// The one event recorded when the start cannot find the installation folder on the program drive.
const std::string folder_missing =
    "msgbox Ordner \\WMERAKOND gel\xF6scht oder in einen Unterordner verschoben.";
// The one event recorded when the folder exists but its catalog cannot be opened or read
// completely.
const std::string files_missing =
    "msgbox DATEIEN fehlen; f\xFChren Sie bitte den SETUP-Lauf nochmals durch.";

// Each test starts with drive C reporting 1,000,000,000 free bytes, far above the 12,000,000 the
// start requires, so only the free-space test can fail on space.
class EnvironmentTest : public test::ProgramFixture {
 protected:
  EnvironmentTest() { host.set_free_bytes('C', 1'000'000'000); }

  // Counts the calls of the exit routine given to start_environment.
  int exit_calls = 0;
  // The routine raises exit_calls, so each test can count how often the exit routines have run.
  Routine counting_exit() {
    return [this] { ++exit_calls; };
  }
};

TEST_F(EnvironmentTest, ASuccessfulStartGivesTheSharedStateItsWorkingValues) {
  put_catalog(test::full_catalog());
  shared().error_subst = "e";
  shared().question_subst = "q";
  shared().help_subst = "h";
  shared().info_subst = "i";
  shared().help_number = 942;
  // After a good start, every substitution text is empty and the help number is 0.
  const EnvironmentStart start = start_environment(empty_routine);
  EXPECT_TRUE(start.ok);
  EXPECT_EQ(start.io_code, 0);
  EXPECT_EQ(shared().program_drive.view(), "C:");
  EXPECT_TRUE(missing_texts_reported());
  EXPECT_TRUE(shared().error_subst.empty() && shared().question_subst.empty() &&
              shared().help_subst.empty() && shared().info_subst.empty());
  EXPECT_EQ(shared().help_number, 0);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(caption_text(9609), "Meldung");
}

// The catalog sits on D and the current directory is D:\TEMP, so the drive is taken from the
// current directory and not fixed to C.
TEST_F(EnvironmentTest, TheDriveOfTheCurrentDirectoryIsTheProgramDrive) {
  put_catalog(test::full_catalog(), 'D');
  std::filesystem::create_directories(host_path('D', "TEMP"));
  host.set_free_bytes('D', 12'000'000);
  ASSERT_EQ(platform().set_current_directory("D:\\TEMP"), 0);
  const EnvironmentStart start = start_environment(empty_routine);
  EXPECT_EQ(shared().program_drive.view(), "D:");
  EXPECT_TRUE(start.ok);
  EXPECT_EQ(caption_text(9609), "Meldung") << "the catalog of drive D";
}

// The limit traced: 12,000,000 passes, 11,999,999 fails by one byte, and -1 fails too.
TEST_F(EnvironmentTest, TooLittleFreeSpaceIsReportedWithTheRequiredMillions) {
  struct Case {
    std::int64_t free;
    bool ok;
  };
  for (const Case& c : {Case{12'000'000, true}, Case{11'999'999, false}, Case{-1, false}}) {
    put_catalog(test::full_catalog());
    host.set_free_bytes('C', c.free);
    // The fixture is reused across iterations, so only windows opened by this start are counted.
    const std::size_t shown = windows().size();
    const EnvironmentStart start = start_environment(empty_routine);
    EXPECT_EQ(start.ok, c.ok) << c.free;
    // A shortage of space is not a file error, so io_code stays 0 even when the start fails.
    EXPECT_EQ(start.io_code, 0) << c.free;
    if (c.ok) {
      EXPECT_EQ(windows().size(), shown) << c.free;
      continue;
    }
    ASSERT_EQ(windows().size(), shown + 1) << c.free;
    const test::ShownWindow& w = windows().back();
    // Message 9601 is shown with "12" put into its text, and only OK can be chosen.
    EXPECT_EQ(w.caption, "Meldung  (9601)");
    EXPECT_EQ(w["Label1"].text, "Auf dem Laufwerk werden 12 MB freier Speicher ben\xF6tigt.");
    EXPECT_FALSE(w["button_esc"].enabled);
    EXPECT_FALSE(w["button_Hilfe"].enabled);
    EXPECT_TRUE(missing_texts_reported()) << "the catalog is loaded and the state reset";
  }
}

// Nothing is put on C, so the start stops at the folder search before any catalog is loaded, with
// a nonzero io_code.
TEST_F(EnvironmentTest, WithoutTheInstallationFolderNothingIsLoaded) {
  const EnvironmentStart start = start_environment(empty_routine);
  EXPECT_EQ(events(), std::vector<std::string>{folder_missing});
  EXPECT_FALSE(start.ok);
  EXPECT_NE(start.io_code, 0);
  EXPECT_FALSE(missing_texts_reported());
}

// The search accepts a plain file with the folder's name, but opening the catalog inside it fails,
// so io_code is nonzero.
TEST_F(EnvironmentTest, APlainFileNamedLikeTheFolderPassesTheSearchButNotTheCatalog) {
  test::write_file_bytes(host_path('C', "WMERAKOND"), test::bytes_of("x"));
  const EnvironmentStart start = start_environment(empty_routine);
  EXPECT_EQ(events(), std::vector<std::string>{files_missing});
  EXPECT_FALSE(start.ok);
  EXPECT_NE(start.io_code, 0) << "opening the catalog failed";
}

// The catalog opens, so io_code stays 0, but without entry K 1 it is rejected.
TEST_F(EnvironmentTest, AMalformedCatalogStopsTheStart) {
  put_catalog(test::without(test::full_catalog(), 'K', 1));
  const EnvironmentStart start = start_environment(empty_routine);
  EXPECT_EQ(events(), std::vector<std::string>{files_missing});
  EXPECT_FALSE(start.ok);
  EXPECT_EQ(start.io_code, 0);
  EXPECT_FALSE(missing_texts_reported());
}

TEST_F(EnvironmentTest, CheckIoReturnsWhenNothingFailed) {
  start_with_catalog();
  check_io(1, io::ok);
  EXPECT_TRUE(windows().empty());
}

TEST_F(EnvironmentTest, AFailedStepEndsTheProgramWithStepAndCode) {
  put_catalog(test::full_catalog());
  ASSERT_TRUE(start_environment(counting_exit()).ok);
  // The label puts step 1 and io code 2 into "Dateifehler". The master record stores kind 2,
  // number 1 and code 2.
  const ProgramEnd end = test::ended_by([] { check_io(1, io::file_not_found); });
  EXPECT_EQ(end.code, fatal_exit_code);
  EXPECT_EQ(end.how, EndHow::fatal);
  ASSERT_EQ(windows().size(), 1u);
  EXPECT_EQ(windows()[0].caption, "Dateifehler");
  EXPECT_EQ(windows()[0]["Label1"].text, "Fehler beim Dateizugriff    1:  2");
  EXPECT_EQ(shared().master_record.error_kind(), 2);
  EXPECT_EQ(shared().master_record.error_number(), 1);
  EXPECT_EQ(shared().master_record.error_io_code(), 2);
  EXPECT_EQ(exit_calls, 2) << "called, then run once more at the orderly end";
}

// The label stops at 80 characters: the 78 characters of E 9603, a space, and only the first digit
// of step 9101.
TEST_F(EnvironmentTest, TheFatalWindowShowsTheFirst80Characters) {
  start_with_catalog(test::with(test::without(test::full_catalog(), 'E', 9603),
                                {'E', 9603, std::string(78, 'x')}));
  test::ended_by([] { fatal_io_error(9101, 162); });
  EXPECT_EQ(windows().at(0)["Label1"].text, std::string(78, 'x') + " 9");
}

// The second fatal error, raised inside the exit routine, opens no second window and does not
// replace error number 1 in the master record.
TEST_F(EnvironmentTest, AFileErrorInTheExitRoutineOnlyEndsTheProgram) {
  put_catalog(test::full_catalog());
  start_environment([this] {
    ++exit_calls;
    fatal_io_error(7, 5);
  });
  const ProgramEnd end = test::ended_by([] { fatal_io_error(1, 2); });
  EXPECT_EQ(end.how, EndHow::fatal);
  EXPECT_EQ(exit_calls, 1);
  EXPECT_EQ(windows().size(), 1u);
  EXPECT_EQ(shared().master_record.error_number(), 1);
}

// Unlike a file error, a program error records kind 4 with io code 0 and then returns to the
// caller.
TEST_F(EnvironmentTest, AProgramErrorIsShownWithoutTitleAndTheCallerContinues) {
  put_catalog(test::full_catalog());
  start_environment(counting_exit());
  program_error(202);
  ASSERT_EQ(windows().size(), 1u);
  EXPECT_EQ(windows()[0].caption, "");
  EXPECT_EQ(windows()[0]["Label1"].text, "Interner Programmfehler 202");
  EXPECT_EQ(shared().master_record.error_kind(), 4);
  EXPECT_EQ(shared().master_record.error_number(), 202);
  EXPECT_EQ(shared().master_record.error_io_code(), 0);
  // The routine has already run once at this point, and the two later calls add only one more run.
  EXPECT_EQ(exit_calls, 1);
  run_exit_routines();
  run_exit_routines();
  EXPECT_EQ(exit_calls, 2) << "the registered routine runs once at the orderly end";
}

}  // namespace
}  // namespace mk
