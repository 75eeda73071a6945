// The backup medium: the probe, the medium problems and their retry or cancel, the drive window
// with its scan for backup folders, and the chooser among several drives.
#include "backup/datensicherlw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/datensicher.h"
#include "backup_fixture.h"
#include "platform/io_codes.h"

namespace mk {
namespace {

namespace fs = std::filesystem;

class MediumTest : public test::BackupFixture {
 protected:
  void on_drive(char letter, std::uint8_t mode) {
    backup.backup_mode = mode;
    set_backup_drive(letter);
  }
};

TEST_F(MediumTest, AUsableHardDiskIsProbedWithoutAWindow) {
  on_drive('C', restore_mode);
  FaultPlatform& log = faults();
  EXPECT_TRUE(test_medium(true));
  EXPECT_TRUE(windows().empty());
  EXPECT_EQ(log.count(op::create, "C:\\xxx"), 1u);
  EXPECT_EQ(log.count(op::remove, "C:\\xxx"), 1u);
  EXPECT_FALSE(fs::exists(host_path('C', "xxx")));
}

TEST_F(MediumTest, ADriveWithoutMediumIsRetriedOrReplacedByTheDriveWindowsProposal) {
  host.add_drive_without_medium('E');
  fs::create_directories(host_path('D', "WSICH-MERAKOND"));
  on_drive('E', restore_mode);
  script(
      "Tinfofrm key Enter\nTfragefrm key Enter\n"   // OK, then Nein: the same drive again
      "Tinfofrm key Enter\nTfragefrm click button_ja\n"
      "Tdatensicherlwfrm key Enter\n");
  EXPECT_TRUE(test_medium(true));
  EXPECT_EQ(seen(), (std::vector<std::string>{
                        "Tinfofrm Meldung  (9403)", "Tfragefrm Frage  (9910)",
                        "Tinfofrm Meldung  (9403)", "Tfragefrm Frage  (9910)",
                        "Tdatensicherlwfrm Sicherungslaufwerk"}));
  EXPECT_EQ(windows()[1].focused, "button_nein");  // the default answer is Nein
  const test::ShownWindow& w = windows()[4];
  EXPECT_EQ(w["Edit1"].text, "D");  // the only drive with a backup folder
  EXPECT_EQ(w["Label1"].text, "Laufwerk:");
  EXPECT_EQ(w["abbrechen"].text, "&Abbrechen");
  EXPECT_EQ(w.focused, "Edit1");
  EXPECT_EQ(backup.backup_drive, 'D');
  EXPECT_EQ(backup.backup_drive_number, 4);
}

TEST_F(MediumTest, TheDriveWindowTakesOneLetterInUpperCase) {
  on_drive('D', backup_mode_on);
  script("Tdatensicherlwfrm click ok\nTinfofrm key Enter\n"  // empty: E 9406, the window stays
         "Tdatensicherlwfrm type Edit1 e\nTdatensicherlwfrm click ok\n");
  EXPECT_TRUE(choose_backup_drive());
  EXPECT_EQ(seen(), (std::vector<std::string>{"Tdatensicherlwfrm Sicherungslaufwerk",
                                              "Tinfofrm Fehler  (9406)"}));
  EXPECT_EQ(windows()[0]["Edit1"].text, "");  // no proposal for a backup
  EXPECT_EQ(backup.backup_drive, 'E');
  EXPECT_EQ(backup.backup_drive_number, 5);

  script("Tdatensicherlwfrm type Edit1 f\nTdatensicherlwfrm key Escape\n");
  EXPECT_FALSE(choose_backup_drive());
}

// A wrong letter's error window closed with OK makes the drive window cancel nothing: left with
// Abbrechen or its close box afterwards, it names the drive it took at its activation (the
// current directory's, C). Closed with its close box, the error window changes nothing.
TEST_F(MediumTest, AnOkToTheWrongLetterErrorKeepsTheDriveWindowFromCancelling) {
  struct Case {
    const char* error_closed_by;
    const char* window_left_by;
    bool named;
  };
  for (const Case& c : {Case{"key Enter", "key Escape", true},
                        Case{"key Enter", "close", true},
                        Case{"close", "key Escape", false}}) {
    SCOPED_TRACE(std::string(c.error_closed_by) + ", then " + c.window_left_by);
    on_drive('E', backup_mode_on);
    script(std::string("Tdatensicherlwfrm type Edit1 1\nTdatensicherlwfrm click ok\nTinfofrm ") +
           c.error_closed_by + "\nTdatensicherlwfrm " + c.window_left_by + "\n");
    EXPECT_EQ(choose_backup_drive(), c.named);
    EXPECT_EQ(backup.backup_drive_number, c.named ? 3 : 5);
  }
}

TEST_F(MediumTest, SeveralDrivesWithABackupFolderAreOfferedInTheChooser) {
  fs::create_directories(host_path('C', "WSICH-MERAKOND"));
  fs::create_directories(host_path('D', "wsich-merakond"));
  on_drive('C', restore_mode);
  script("Tinputzeiglwsfrm choose RadioGroup1 1\nTinputzeiglwsfrm click button_ok\n"
         "Tdatensicherlwfrm key Enter\n");
  EXPECT_TRUE(choose_backup_drive());
  ASSERT_EQ(seen(), (std::vector<std::string>{"Tinputzeiglwsfrm ",
                                              "Tdatensicherlwfrm Sicherungslaufwerk"}));
  const test::ShownWindow& chooser = windows()[0];
  EXPECT_FALSE(chooser["button_ok"].enabled);
  EXPECT_EQ(chooser["Label1"].text, "WSICH-MERAKOND auf verschiedenen Laufwerken gefunden");
  EXPECT_EQ(chooser["RadioGroup1"].bounds.height, 2 * 20 + 32);
  EXPECT_EQ(backup.found_backup_drive_count, 2);
  EXPECT_EQ(windows()[1]["Edit1"].text, "D") << "the second drive found";
  EXPECT_EQ(backup.backup_drive, 'D');
}

struct MediumProblem {
  int code;
  std::uint16_t message;
  std::uint8_t no_cancel;
};

class MediumProblemTest : public MediumTest, public ::testing::WithParamInterface<MediumProblem> {};

TEST_P(MediumProblemTest, IsRetriedAndOffersAbbrechenUnlessForbidden) {
  const MediumProblem p = GetParam();
  on_drive('D', backup_mode_on);
  backup.backup_no_cancel = p.no_cancel;
  FaultRule once = fault_rule(op::create, "D:\\xxx", p.code);
  once.times = 1;
  faults().add(once);
  EXPECT_TRUE(test_medium(false));  // OK retries, and the second probe succeeds
  ASSERT_EQ(windows().size(), 1u);
  EXPECT_EQ(windows()[0].caption, "Meldung  (" + std::to_string(p.message) + ")");
  EXPECT_EQ(windows()[0]["button_esc"].enabled, p.no_cancel == 0);

  faults().add(once);
  EXPECT_TRUE(test_medium(true));  // a restore needs no writable medium
  EXPECT_EQ(windows().size(), 1u);
  EXPECT_EQ(faults().count(op::create, "D:\\xxx"), 3u);
}

INSTANTIATE_TEST_SUITE_P(Codes, MediumProblemTest,
                         ::testing::Values(MediumProblem{io::write_protected, 9404, 0},
                                           MediumProblem{io::write_protected, 9404, 1},
                                           MediumProblem{io::medium_error, 9405, 0},
                                           MediumProblem{io::medium_error, 9405, 1}));

TEST_F(MediumTest, ADriveThatCannotBeSearchedIsAMediumError) {
  on_drive('D', backup_mode_on);
  faults().fail_every(op::find_first, "D:\\*.*", io::access_denied);
  script("Tinfofrm key Escape\n");
  EXPECT_FALSE(test_medium(false));
  EXPECT_EQ(seen(), std::vector<std::string>{"Tinfofrm Meldung  (9405)"});
}

}  // namespace
}  // namespace mk
