// The front of the setup program: the single-instance guard, the main window's activation with
// the drive scan and the chooser, and the steps of the installation sequence that whole runs of
// the sim cannot reach (tests/integration covers the paths of the sequence end to end).
#include "setup/setupunit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backup/backup_run.h"
#include "files/typed_file.h"
#include "formats/backup_format.h"
#include "formats/master_record.h"
#include "formats/package_format.h"
#include "platform/fault/fault_platform.h"
#include "platform/io_codes.h"
#include "program_ends.h"
#include "program_fixture.h"
#include "runtime/shared_state.h"
#include "setup/setupzeiglws.h"
#include "ui/headless/headless_backend.h"

namespace mk {
namespace {

namespace fs = std::filesystem;

class SetupUnit : public test::ProgramFixture {
 public:
  // Releases any mutex the guard left open, so the next test starts without one.
  ~SetupUnit() override { release_instance_mutex(); }
  using ProgramFixture::host;
  using ProgramFixture::host_path;

  // Creates the host folder and maps it to the drive letter, so the program sees the drive.
  void map(char drive) {
    fs::create_directories(host_path(drive));
    host.map_drive(drive, host_path(drive));
  }
  // Maps the drive and creates a folder at its root, by default the name that the scan looks for.
  void install_folder(char drive, const std::string& name = "WMERAKOND") {
    map(drive);
    fs::create_directories(host_path(drive, name));
  }

  // The main window until the script closes it (or the program ends); how the program ended.
  std::optional<ProgramEnd> run_main_window() {
    // Returns nullopt when the window closes without the program ending, as on Escape.
    return test::program_end_of([] {
      Tsetupfrm main_window;
      main_window.run_as_main();
    });
  }
  // Returns Edit1 of the first main window shown, or a marker text when no main window was shown.
  std::string proposed_drive() const {
    for (const test::ShownWindow& w : windows())
      if (w.form == "Tsetupfrm") return w["Edit1"].text;
    return "(no main window)";
  }
  // The letters of the found drives in scan order, up to found_drive_count.
  std::string found() const {
    std::string letters;
    for (std::uint8_t i = 0; i < shared().found_drive_count; ++i)
      letters += shared().found_drives[i].str();
    return letters;
  }
};

// ---- the guard
// ------------------------------------------------------------------------------------

struct GuardCase {
  // The program name expected in the message box.
  const char* stops_at;
  // Mutex names that already exist before the run.
  std::vector<std::string> running;
};

class GuardRun : public SetupUnit, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardRun, StopsAtTheFirstProgramOfTheFamilyThatRuns) {
  for (const std::string& m : GetParam().running) host.add_existing_mutex(m);
  const std::optional<ProgramEnd> end = test::program_end_of(run_setup_program);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->how, EndHow::guard);
  EXPECT_EQ(end->code, 0);
  // Only the message box appears: the guard runs before any window.
  EXPECT_EQ(events(), std::vector<std::string>{"msgbox " + std::string(GetParam().stops_at) +
                                               " l\xE4uft bereits!"})
      << "no window before the guard";
  EXPECT_EQ(instance_mutex, no_handle) << "closed at the guard's end";
}

// With both MERAKON.EXE and MKONPP.EXE held, MERAKON is named, so MERAKON is checked before
// MKONPP.
INSTANTIATE_TEST_SUITE_P(Family, GuardRun,
                         ::testing::Values(GuardCase{"MERAKON", {"MERAKON.EXE", "MKONPP.EXE"}},
                                           GuardCase{"MKONTOOL", {"MKONTOOL.EXE"}},
                                           GuardCase{"MKONPP", {"MKONPP.EXE"}}),
                         [](const auto& p) { return std::string(p.param.stops_at); });

TEST_F(SetupUnit, GuardHoldsAllThreeMutexesSoThatASecondSetupStops) {
  // The first call creates the mutexes and keeps a handle in instance_mutex.
  guard_single_instance();
  EXPECT_NE(instance_mutex, no_handle);
  const MutexHandle first = instance_mutex;
  // Cleared so that the second call acts as a second setup. The handle is put back afterwards so
  // the destructor releases it.
  instance_mutex = no_handle;
  EXPECT_THROW(guard_single_instance(), ProgramEnd);
  EXPECT_EQ(events_starting("msgbox"),
            std::vector<std::string>{"msgbox MERAKON l\xE4uft bereits!"});
  instance_mutex = first;
}

TEST_F(SetupUnit, AMutexThatCannotBeCreatedCountsAsNotRunning) {
  Platform& inner = platform();
  FaultPlatform faults(inner);
  set_platform(&faults);
  // Creating the MKONTOOL.EXE mutex fails with access_denied, and the guard still goes on without
  // a message.
  faults.fail_every(op::mutex, "MKONTOOL.EXE", io::access_denied);
  EXPECT_NO_THROW(guard_single_instance());
  EXPECT_TRUE(events_starting("msgbox").empty());
  // Releases the mutex and restores the inner platform before faults goes out of scope. Otherwise
  // the global platform would name a destroyed object.
  release_instance_mutex();
  set_platform(&inner);
}

// ---- activation: source folder, drive scan, chooser --------------------------------------------

struct ScanCase {
  const char* name;
  std::function<void(SetupUnit&)> prepare;  // drives C and D exist, both empty
  const char* found;
  const char* proposed;
};

class ScanRun : public SetupUnit, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanRun, FindsVisibleInstallationFoldersAndFilesAtTheRootsOfDrivesCToZ) {
  GetParam().prepare(*this);
  // Escape closes the main window at once, so only the scan and the proposal of activation run.
  script("Tsetupfrm key Escape\n");
  const auto end = run_main_window();
  EXPECT_FALSE(end.has_value()) << "Escape closes the main window";
  EXPECT_EQ(found(), GetParam().found);
  EXPECT_EQ(proposed_drive(), GetParam().proposed);
}

// Creates the install folder on D and sets the given attribute bits on it.
void hide(SetupUnit& f, std::uint32_t bits) {
  f.install_folder('D');
  ASSERT_EQ(f.host.set_attributes("D:\\WMERAKOND", bits), 0);
}

// When nothing is found, C is proposed, and a single find is itself proposed. A plain file named
// WMERAKOND counts, while hidden or system folders do not. A and B are never probed. A drive
// without a medium is passed over, so the scan still reaches H. A folder below the root is not
// found.
INSTANTIATE_TEST_SUITE_P(
    Drives, ScanRun,
    ::testing::Values(
        ScanCase{"nothing", [](SetupUnit&) {}, "", "C"},
        ScanCase{"one_on_E", [](SetupUnit& f) { f.install_folder('E'); }, "E", "E"},
        ScanCase{"lower_case", [](SetupUnit& f) { f.install_folder('D', "wmerakond"); }, "D", "D"},
        ScanCase{"plain_file",
                 [](SetupUnit& f) {
                   test::write_file_bytes(f.host_path('D', "WMERAKOND"), test::bytes_of("x"));
                 },
                 "D", "D"},
        ScanCase{"hidden", [](SetupUnit& f) { hide(f, attr::hidden); }, "", "C"},
        ScanCase{"system", [](SetupUnit& f) { hide(f, attr::system); }, "", "C"},
        ScanCase{"A_and_B_never_probed",
                 [](SetupUnit& f) {
                   f.install_folder('A');
                   f.install_folder('B');
                 },
                 "", "C"},
        ScanCase{"drive_without_medium",
                 [](SetupUnit& f) {
                   f.host.add_drive_without_medium('G');
                   f.install_folder('H');
                 },
                 "H", "H"},
        ScanCase{"below_the_root_only",
                 [](SetupUnit& f) { fs::create_directories(f.host_path('D', "X/WMERAKOND")); }, "",
                 "C"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SetupUnit, ScanStopsAtTenDrives) {
  // All 24 drives from C to Z hold the folder, and the scan keeps only the first ten, C to L.
  for (char d = 'C'; d <= 'Z'; ++d) install_folder(d);
  scan_installed_drives();
  EXPECT_EQ(found(), "CDEFGHIJKL");
}

TEST_F(SetupUnit, SourceFolderGetsABackslashAppendedAlsoAtADriveRoot) {
  // At the root the working directory already ends in a backslash and another is appended,
  // doubling it. Below the root a single one is added.
  for (const auto& [cwd, source] : std::vector<std::pair<std::string, std::string>>{
           {"D:\\", "D:\\\\"}, {"D:\\MEDIUM", "D:\\MEDIUM\\"}}) {
    fs::create_directories(host_path('D', "MEDIUM"));
    ASSERT_EQ(host.set_current_directory(cwd), 0);
    script("Tsetupfrm key Escape\n");
    run_main_window();
    EXPECT_EQ(shared().source_dir.str(), source);
  }
}

TEST_F(SetupUnit, ChooserListsTheFoundDrivesAndProposesTheChosenOne) {
  install_folder('D');
  install_folder('F');
  // Index 1 picks the second found drive, F. The OK click comes after the choice that enables the
  // button.
  script(
      "Tsetupzeiglwsfrm choose RadioGroup1 1\nTsetupzeiglwsfrm click button_ok\n"
      "Tsetupfrm key Escape\n");
  run_main_window();
  ASSERT_GE(windows().size(), 2u);
  const test::ShownWindow& chooser = windows()[0];
  EXPECT_EQ(chooser.form, "Tsetupzeiglwsfrm") << "the chooser opens before the main window shows";
  // The group's height, 2 * 20 + 32, follows from the two found drives.
  EXPECT_EQ(chooser["RadioGroup1"].bounds, (ui::Rect{96, 88, 185, 2 * 20 + 32}));
  EXPECT_FALSE(chooser["button_ok"].enabled);
  EXPECT_FALSE(chooser.system_menu);
  EXPECT_EQ(chooser["Label1"].text, "WMERAKOND auf verschiedenen Laufwerken gefunden");
  EXPECT_EQ(proposed_drive(), "F") << "the second drive found";
  EXPECT_EQ(windows()[1]["Edit1"].text, "F");
  EXPECT_EQ(windows()[1].focused, "Edit1");
}

TEST_F(SetupUnit, ChooserClosedWithoutAChoiceLeavesTheDriveEmpty) {
  install_folder('D');
  install_folder('E');
  // Closing the chooser without a choice leaves Edit1 empty.
  script("Tsetupzeiglwsfrm close\nTsetupfrm key Escape\n");
  run_main_window();
  EXPECT_EQ(proposed_drive(), "");
}

TEST_F(SetupUnit, ChooserButtonStaysDisabledUntilAChoice) {
  install_folder('D');
  install_folder('E');
  // Clicking the still-disabled button makes the script fail with ScriptError.
  script("Tsetupzeiglwsfrm click button_ok\n");
  EXPECT_THROW(run_main_window(), ui::script::ScriptError);
}

// ---- steps of the installation sequence that only a fault reaches
// ---------------------------------

// A package of the catalog alone on C, an update installation on D with the given master file.
class InstallationSteps : public SetupUnit {
 protected:
  void SetUp() override {
    // The package holds only the catalog, extended with texts T 9610 and I 9415. D:\WMERAKOND\BUCH
    // exists, so the run treats D as an existing installation.
    const std::vector<std::uint8_t> catalog =
        test::catalog_bytes(test::with(test::with(test::full_catalog(), {'T', 9610, "Danke"}),
                                       {'I', 9415, "Eingelesen: $$$"}));
    MemoryPackage package;
    ASSERT_TRUE(package.add_file("\\WMERAKOND\\TDB\\text.txt", catalog));
    test::write_file_bytes(host_path('C', "d_meraD.000"), package.directory_file());
    test::write_file_bytes(host_path('C', "d_meraD.dat"), package.data_file());
    host.set_free_bytes('C', 1'000'000'000);
    host.set_free_bytes('D', 1'000'000'000);
    fs::create_directories(host_path('D', "WMERAKOND/BUCH"));
  }
  // The initial set MKN00000 in C:\WSICH-MERAKOND, written by the backup module from data files
  // of the version that are removed again afterwards.
  void put_initial_set_on_c(std::string_view version) {
    // Writes one record per named data file: the master file comes from master_of_version, and
    // every other file gets bytes of 7.
    for (const DataFileEntry& entry : data_file_table) {
      if (entry.file_name.empty()) continue;
      const std::vector<std::uint8_t> one_record =
          entry.file_name == master_file_name ? master_of_version(version)
                                              : std::vector<std::uint8_t>(entry.record_size, 7);
      test::write_file_bytes(host_path('D', "WMERAKOND/BUCH/" + std::string(entry.file_name)),
                             one_record);
    }
    // The backup is taken with D current and written to C:\WSICH-MERAKOND. Then C becomes current
    // and D's folder is removed, so the run finds no data there.
    ASSERT_EQ(host.set_current_directory("D:\\"), 0);
    const RunResult written = create_backup_set("C:\\WSICH-MERAKOND", 0, 0, {});
    ASSERT_TRUE(written.ok) << written.problem;
    ASSERT_EQ(host.set_current_directory("C:\\"), 0);
    set_file_mode(FileMode::read_write);
    fs::remove_all(host_path('D', "WMERAKOND"));
  }
  void put_master_file(const std::vector<std::uint8_t>& bytes) {
    test::write_file_bytes(host_path('D', "WMERAKOND/BUCH/STAMM.DAT"), bytes);
  }
  // The version is stored length-prefixed at version_offset, so "3.2" becomes the bytes 3, '3',
  // '.', '2'.
  static std::vector<std::uint8_t> master_of_version(std::string_view version) {
    MasterRecord m;
    m.bytes()[MasterRecord::version_offset] = static_cast<std::uint8_t>(version.size());
    for (std::size_t i = 0; i < version.size(); ++i)
      m.bytes()[MasterRecord::version_offset + 1 + i] = static_cast<std::uint8_t>(version[i]);
    return {m.bytes().begin(), m.bytes().end()};
  }
};

TEST_F(InstallationSteps, MasterFileThatOpensOnceButNotAgainIsAFatalErrorOfStepOne) {
  put_master_file(master_of_version("3.2"));
  Platform& inner = platform();
  FaultPlatform faults(inner);
  set_platform(&faults);
  // The first open of STAMM.DAT succeeds, and only the second fails with access_denied.
  faults.fail_nth(op::open_read | op::open_write, "*\\STAMM.DAT", 2, io::access_denied);
  script("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
  const auto end = run_main_window();
  set_platform(&inner);

  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->how, EndHow::fatal);
  EXPECT_NE(end->code, 0);
  // The fatal error is shown in Tinfofrm instead of the end screen.
  EXPECT_EQ(windows().back().form, "Tinfofrm");
  EXPECT_EQ(windows().back()["Label1"].text, "Fehler beim Dateizugriff    1:  5");
  EXPECT_TRUE(events_starting("window Tendebildfrm").empty()) << "no end screen";
}

// The restore succeeds, yet the master data file still does not open: an installation without
// its master record is no success, and the sequence ends as aborted. (The restored data are of
// version 3.1: had the sequence read them, the conversion window would have opened.)
TEST_F(InstallationSteps, RestoredSetWhoseMasterFileDoesNotOpenEndsAsAborted) {
  put_initial_set_on_c("3.1");
  Platform& inner = platform();
  FaultPlatform faults(inner);
  set_platform(&faults);
  // Step 10 finds no file; the open after the restore (step 11.4) is the second.
  faults.fail_nth(op::open_read | op::open_write, "D:\\WMERAKOND\\BUCH\\STAMM.DAT", 2,
                  io::sharing_violation);
  script("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
  const auto end = run_main_window();
  set_platform(&inner);

  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->how, EndHow::exit);
  EXPECT_EQ(events_starting("window Tdatensicherfrm").size(), 1u);
  EXPECT_EQ(events_starting("msgbox"), std::vector<std::string>{"msgbox Installation abgebrochen"});
  EXPECT_TRUE(events_starting("window Tumsetzroutfrm").empty()) << "steps 12 to 14 skipped";
  EXPECT_TRUE(fs::exists(host_path('D', "WMERAKOND/BUCH/STAMM.DAT"))) << "the restore wrote it";
}

// A record that cannot be read whole leaves the one in memory, and the version test uses that.
class ShortMasterRecord : public InstallationSteps,
                          public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(ShortMasterRecord, KeepsTheRecordInMemoryForTheVersionTest) {
  const auto [held, conversion] = GetParam();
  // The master file is 100 bytes of 0x33.
  put_master_file(std::vector<std::uint8_t>(100, 0x33));
  const auto before = master_of_version(held);
  // Places the record in memory before the run, where the failed read leaves it.
  std::copy(before.begin(), before.end(), shared().master_record.bytes().begin());
  script("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
  const auto end = run_main_window();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->how, EndHow::exit);
  EXPECT_EQ(shared().master_record.version(), held);
  EXPECT_EQ(events_starting("window Tumsetzroutfrm").size(), conversion ? 1u : 0u);
}

// A held "3.2" needs no conversion, while an empty version triggers one.
INSTANTIATE_TEST_SUITE_P(Held, ShortMasterRecord,
                         ::testing::Values(std::pair<const char*, bool>{"3.2", false},
                                           std::pair<const char*, bool>{"", true}));

}  // namespace
}  // namespace mk
