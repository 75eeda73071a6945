// The backup window through the headless user: the setup's restore, the choice among sets, the
// counter file, the backup's own failures, the free-space rule, the progress, and failing
// platform operations that must leave the live data as it was.
#include "backup/datensicher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "backup/backup_listing.h"
#include "backup_fixture.h"
#include "browser/browse_table.h"
#include "formats/browse_row.h"
#include "platform/io_codes.h"
#include "runtime/tones.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
using test::DataFiles;
using test::read_file_bytes;
using test::write_file_bytes;

// The captions as seen() lists them, the form name and then the caption in code page 1252; the
// literal is split after \xFC because the "c" that follows would otherwise continue the hex
// escape.
const std::string restore_window = "Tdatensicherfrm Datenr\xFC" "cksicherung";
const std::string backup_window = "Tdatensicherfrm Datensicherung";

// Wraps the backup fixture with helpers that start the backup window in either mode, age a set's
// data file and read the browse rows that the set list writes.
class DatensicherTest : public test::BackupFixture {
 protected:
  // Returns the window's result: 0 after a restore, 1 when it is cancelled or fails, as the tests
  // below show; outside the setup caller, a missing counter file is asked about.
  std::uint8_t restore_from(char drive, BackupCaller caller = BackupCaller::application) {
    return start_backup_window(2300, restore_mode, 0, drive, caller);
  }
  std::uint8_t backup_to(char drive) {
    return start_backup_window(2301, backup_mode_on, 0, drive, BackupCaller::application);
  }

  // Only the data file's time is set, since the set list orders sets by the date of their ".001"
  // file.
  void date_set(char drive, std::int32_t number, int hours_ago) {
    const fs::path p = host_path(drive, "WSICH-MERAKOND/" + *set_name(number) + ".001");
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(hours_ago));
  }
  // Reads the browse file bbb<level> as fixed-size rows; the loop bound drops a trailing partial
  // row.
  std::vector<BrowseRow> rows_file(int level) const {
    const auto bytes = read_file_bytes(host_path('C', "WMERAKOND/bbb" + std::to_string(level)));
    std::vector<BrowseRow> rows;
    for (std::size_t at = 0; at + browse_row_size <= bytes.size(); at += browse_row_size)
      rows.push_back(decode_browse_row(
          std::span<const std::uint8_t, browse_row_size>(bytes.data() + at, browse_row_size)));
    return rows;
  }
};

TEST_F(DatensicherTest, TheSetupRestoresTheInitialSetWithoutAQuestion) {
  const DataFiles initial = sample_data(3);
  make_set('C', 0, initial);
  for (const auto& entry : fs::directory_iterator(host_path('C', "WMERAKOND/BUCH")))
    fs::remove(entry.path());
  // With no counter file put in place, the setup's restore of set 0 from drive C shows only the
  // success message and then writes a counter file of zeros.
  EXPECT_EQ(restore_from('C', BackupCaller::setup), 0) << "the restore succeeded";
  EXPECT_EQ(seen(), (std::vector<std::string>{restore_window, "Tinfofrm Meldung  (9415)"}));
  EXPECT_EQ(last_text("Tinfofrm"), "Eingelesen: 0 von Laufwerk C");
  EXPECT_EQ(data_on_disk(), test::as_restored(initial));
  EXPECT_EQ(read_file_bytes(host_path('C', "WMERAKOND/ss.dat")),
            std::vector<std::uint8_t>(backup_counter_size, 0));
  EXPECT_FALSE(fs::exists(host_path('C', "xxx")));  // the probe file is gone again
  // The browse level is back at 0 once the window has closed.
  EXPECT_EQ(browser.browse_level, 0);
}

TEST_F(DatensicherTest, ARestoreCancelledInTheDriveQuestionTouchesNothing) {
  make_set('D', 1, sample_data(1));
  const DataFiles live = sample_data(2);
  put_data(live);
  put_counter(1);
  host.add_drive_without_medium('E');
  // Enter closes I 9403, Escape declines the question about the drive, and Enter closes the cancel
  // message 9408.
  script("Tinfofrm key Enter\nTfragefrm key Escape\nTinfofrm key Enter\n");

  EXPECT_EQ(restore_from('E'), 1);
  EXPECT_EQ(seen(), (std::vector<std::string>{restore_window, "Tinfofrm Meldung  (9403)",
                                              "Tfragefrm Frage  (9910)",
                                              "Tinfofrm Meldung  (9408)"}));
  EXPECT_EQ(windows()[1]["Label1"].text, "Laufwerk E ist nicht bereit");
  EXPECT_EQ(data_on_disk(), live);
  EXPECT_EQ(browser.browse_level, 0);
}

TEST_F(DatensicherTest, OutsideTheSetupAMissingCounterFileIsAskedAbout) {
  make_set('D', 5, sample_data(5));
  // Each pass removes the counter file: Escape at I 9407 cancels (9408) and makes no counter file,
  // while Enter restores (9415) and makes one.
  for (const bool go_on : {false, true}) {
    SCOPED_TRACE(go_on);
    fs::remove(host_path('C', "WMERAKOND/ss.dat"));
    script(go_on ? "Tinfofrm key Enter\n" : "Tinfofrm key Escape\n");
    restore_from('D');
    EXPECT_EQ(windows().back().caption, go_on ? "Meldung  (9415)" : "Meldung  (9408)");
    EXPECT_EQ(fs::exists(host_path('C', "WMERAKOND/ss.dat")), go_on);
  }
  // seen()[1] and windows()[1] come from the first pass, where the question's Escape button has to
  // be enabled.
  EXPECT_EQ(seen()[1], "Tinfofrm Meldung  (9407)");
  EXPECT_EQ(windows()[1]["Label1"].text, "Z\xE4hlerdatei fehlt, Laufwerk D");
  EXPECT_TRUE(windows()[1]["button_esc"].enabled);
}

// A counter file that is there but cannot be read is treated as a missing one: the restore asks
// (I 9407) and makes it anew, the backup makes it anew and goes on.
TEST_F(DatensicherTest, ACounterFileThatCannotBeReadIsMadeAnew) {
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restore" : "backup");
    fs::remove_all(host_path('D', "WSICH-MERAKOND"));
    make_set('D', 5, sample_data(5));
    put_counter(5);
    faults().clear_rules();
    // Only the first read of the counter file fails; clear_rules drops the previous pass's rule,
    // and remove_all gives each pass a fresh set folder.
    faults().fail_nth(op::read, "C:\\WMERAKOND\\ss.dat", 1, io::medium_error);
    script("");
    if (restore) {
      EXPECT_EQ(restore_from('D'), 0);
      EXPECT_EQ(events_starting("window Tinfofrm Meldung  (9407)").size(), 1u);
      EXPECT_EQ(seen().back(), "Tinfofrm Meldung  (9415)");
      // A last_set_number of 0 shows the counter was made from nothing rather than read from
      // put_counter(5).
      EXPECT_EQ(counter_on_disk().last_set_number, 0) << "made anew";
    } else {
      EXPECT_EQ(backup_to('D'), 0);
      EXPECT_EQ(seen().back(), "Tinfofrm Meldung  (9410)");
      // Four files: set 5's two and the new set's two.
      EXPECT_EQ(set_files('D').size(), 4u) << "set 5 stays, a new set beside it";
    }
  }
}

TEST_F(DatensicherTest, SeveralSetsAreListedOldestFirstWithTheCursorOnTheNewest) {
  struct Case {
    const char* script;
    std::int32_t restored;  // -1: cancelled
  };
  // An empty script takes the row under the cursor, the newest set 2; "select 1" with Enter
  // restores set 3, the first row listed; closing the list cancels.
  const Case cases[] = {{"", 2}, {"Tbtabfrm select 1\nTbtabfrm key Enter\n", 3},
                       {"Tbtabfrm close\n", -1}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.script);
    // The sets are made anew in each pass; ages of 3, 2 and 1 hours give the oldest-first order 3,
    // 1, 2.
    for (std::int32_t n = 1; n <= 3; ++n) make_set('D', n, sample_data(10 + n));
    date_set('D', 3, 3);
    date_set('D', 1, 2);
    date_set('D', 2, 1);
    const DataFiles live = sample_data(99);
    put_data(live);
    put_counter(3);
    script(c.script);

    restore_from('D');
    // The window log grows over the passes, so the list window has appeared i + 1 times by now.
    EXPECT_EQ(events_starting("window Tbtabfrm Datenr\xFC" "cksicherung").size(), i + 1);
    const std::vector<BrowseRow> rows = rows_file(1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].row_key, 3);
    EXPECT_EQ(rows[1].row_key, 1);
    EXPECT_EQ(rows[2].row_key, 2);
    // The row text starts with the set number right-aligned in five places, then four blanks and
    // "Datum:".
    EXPECT_EQ(rows[1].row_text.view().substr(0, 15), "    1    Datum:");
    if (c.restored < 0) {
      EXPECT_EQ(windows().back().caption, "Meldung  (9408)");
      EXPECT_EQ(data_on_disk(), live);
    } else {
      EXPECT_EQ(last_text("Tinfofrm"), "Eingelesen: " + std::to_string(c.restored) +
                                           " von Laufwerk D");
      EXPECT_EQ(data_on_disk(), test::as_restored(sample_data(10 + c.restored)));
    }
  }
}

TEST_F(DatensicherTest, LowerCaseNamesAreListedAndACatalogWithoutDataIsNot) {
  make_set('D', 2, sample_data(2));
  // Set 2 keeps only its catalog and is not listed; set 4 under lower-case names is then the only
  // set, so it is restored without a list window.
  fs::remove(host_path('D', "WSICH-MERAKOND/MKN00002.001"));
  make_set('D', 4, sample_data(4));
  fs::rename(host_path('D', "WSICH-MERAKOND/MKN00004.001"),
             host_path('D', "WSICH-MERAKOND/mkn00004.001"));
  fs::rename(host_path('D', "WSICH-MERAKOND/MKN00004.W01"),
             host_path('D', "WSICH-MERAKOND/mkn00004.w01"));
  put_counter(4);

  EXPECT_EQ(restore_from('D'), 0);
  EXPECT_EQ(seen(), (std::vector<std::string>{restore_window, "Tinfofrm Meldung  (9415)"}));
  EXPECT_EQ(last_text("Tinfofrm"), "Eingelesen: 4 von Laufwerk D");
  EXPECT_EQ(data_on_disk(), test::as_restored(sample_data(4)));
}

TEST_F(DatensicherTest, TheScanListsDataFilesOfSetsByDateAndSkipsOtherNames) {
  const fs::path folder = host_path('D', "WSICH-MERAKOND");
  fs::create_directories(folder);
  struct File {
    const char* name;
    int hours_ago;
  };
  const auto now = fs::file_time_type::clock::now();
  // Five names are listed, oldest first: 2 and 7 at five hours, 1 (.TXT) at four, 3 (.S01) at
  // three and 5 at one; the .W01 catalog, MKN1, ABC00004, MKN0000A and MKN70000 are skipped.
  for (const File f : {File{"MKN00005.001", 1}, File{"MKN00005.W01", 9}, File{"mkn00002.001", 5},
                       File{"MKN00003.S01", 3}, File{"MKN00007.001", 5}, File{"MKN00001.TXT", 4},
                       File{"MKN1.001", 8}, File{"ABC00004.001", 8}, File{"MKN0000A.001", 8},
                       File{"MKN70000.001", 8}}) {
    write_file_bytes(folder / f.name, {});
    fs::last_write_time(folder / f.name, now - std::chrono::hours(f.hours_ago));
  }
  set_backup_drive('D');
  std::vector<std::uint16_t> numbers;
  for (const BackupListEntry& e : scan_backup_sets()) {
    numbers.push_back(e.number);
    // Each date text must fit in 20 characters.
    EXPECT_LE(e.date_text.size(), 20u);
  }
  // Equal dates keep the order of the search (by name); an "S" as 10th character is reported.
  EXPECT_EQ(numbers, (std::vector<std::uint16_t>{2, 7, 1, 3, 5}));
  // The S01 name is reported through an info window without a caption.
  EXPECT_EQ(seen(), std::vector<std::string>{"Tinfofrm "});
  EXPECT_EQ(last_text("Tinfofrm"), "Interner Programmfehler 201");
}

TEST_F(DatensicherTest, WithoutASetTheUserLooksAgainOrOnAnotherDrive) {
  fs::create_directories(host_path('D', "WSICH-MERAKOND"));
  make_set('C', 1, sample_data(1));
  put_data(sample_data(2));
  put_counter(1);
  // No set on D twice: first the user looks again, then asks for another drive, picks radio button
  // 0 and confirms the drive window, which leads to set 1 on C.
  script(
      "Tinfofrm key Enter\nTfragefrm key Enter\n"  // no set: look again (Nein)
      "Tinfofrm key Enter\nTfragefrm click button_ja\n"  // no set: another drive (Ja)
      "Tinputzeiglwsfrm choose RadioGroup1 0\nTinputzeiglwsfrm click button_ok\n"
      "Tdatensicherlwfrm key Enter\n");

  EXPECT_EQ(restore_from('D'), 0);
  EXPECT_EQ(seen(), (std::vector<std::string>{
                        restore_window, "Tinfofrm Meldung  (9910)", "Tfragefrm Frage  (9910)",
                        "Tinfofrm Meldung  (9910)", "Tfragefrm Frage  (9910)",
                        "Tinputzeiglwsfrm ", "Tdatensicherlwfrm Sicherungslaufwerk",
                        "Tinfofrm Meldung  (9415)"}));
  EXPECT_EQ(windows()[1]["Label1"].text, "Keine Sicherung auf Laufwerk D");
  EXPECT_EQ(last_text("Tinfofrm"), "Eingelesen: 1 von Laufwerk C");
  EXPECT_EQ(data_on_disk(), test::as_restored(sample_data(1)));
}

TEST_F(DatensicherTest, AListedSetWhoseCatalogCannotBeReadCountsAsCancelled) {
  make_set('D', 1, sample_data(1));
  // The data file keeps set 1 in the scan, but its catalog of 100 zero bytes cannot be read, so
  // the restore ends as cancelled (9408) with result 1.
  write_file_bytes(host_path('D', "WSICH-MERAKOND/MKN00001.W01"), std::vector<std::uint8_t>(100));
  const DataFiles live = sample_data(2);
  put_data(live);
  put_counter(1);
  EXPECT_EQ(restore_from('D'), 1);
  EXPECT_EQ(seen(), (std::vector<std::string>{restore_window, "Tinfofrm Meldung  (9408)"}));
  EXPECT_EQ(data_on_disk(), live);
}

TEST_F(DatensicherTest, ABackupAndItsRestoreThroughTheWindows) {
  const DataFiles saved = sample_data(21);
  put_data(saved);
  put_counter(9998);  // the set after 9998 is number 1, and the counter says so
  EXPECT_EQ(backup_to('D'), 0);
  EXPECT_EQ(seen(), (std::vector<std::string>{backup_window, "Tinfofrm Meldung  (9410)"}));
  EXPECT_EQ(last_text("Tinfofrm"), "Gesichert: 1 auf Laufwerk D im Ordner WSICH-MERAKOND");
  EXPECT_EQ(set_files('D'), (std::vector<std::string>{"MKN00001.001", "MKN00001.W01"}));
  EXPECT_EQ(counter_on_disk().last_set_number, 1);

  put_data(sample_data(22));
  EXPECT_EQ(restore_from('D'), 0);
  EXPECT_EQ(last_text("Tinfofrm"), "Eingelesen: 1 von Laufwerk D");
  EXPECT_EQ(data_on_disk(), test::as_restored(saved));
}

TEST_F(DatensicherTest, ABackupCreatesAMissingErrorTextFileButNeedsTheMasterFile) {
  DataFiles data = sample_data(8);
  // Without ERRTEXT.DAT the backup makes it empty and lists it as entry 15 with no blocks; a
  // counter of 6 gives set 7.
  data.erase("ERRTEXT.DAT");
  put_data(data);
  put_counter(6);
  EXPECT_EQ(backup_to('D'), 0);
  EXPECT_EQ(read_file_bytes(data_path("ERRTEXT.DAT")), std::vector<std::uint8_t>{});
  const auto catalog =
      decode_set_catalog(read_file_bytes(host_path('D', "WSICH-MERAKOND/MKN00007.W01")));
  ASSERT_TRUE(catalog.ok());
  EXPECT_EQ(catalog.value().file_count, 15);
  EXPECT_EQ(catalog.value().entries[14].path.view(), "\\WMERAKOND\\BUCH\\ERRTEXT.DAT");
  EXPECT_EQ(catalog.value().entries[14].block_count, 0);

  // Without STAMM.DAT the backup fails: error 9404 names the file, 9406 names set 7 as the last
  // one, and the files and the counter stay at set 7.
  fs::remove(data_path("STAMM.DAT"));
  EXPECT_EQ(backup_to('D'), 1);
  EXPECT_EQ(seen(), (std::vector<std::string>{backup_window, "Tinfofrm Meldung  (9410)",
                                              backup_window, "Tinfofrm Fehler  (9404)",
                                              "Tinfofrm Meldung  (9406)"}));
  EXPECT_EQ(windows()[3]["Label1"].text, "Datei STAMM.DAT fehlt");
  EXPECT_EQ(last_text("Tinfofrm"),
            "Sicherung fehlgeschlagen, letzte: 7 auf Laufwerk D im Ordner WSICH-MERAKOND");
  EXPECT_EQ(set_files('D'), (std::vector<std::string>{"MKN00007.001", "MKN00007.W01"}));
  EXPECT_EQ(counter_on_disk().last_set_number, 7);
}

// A new installation starts a new counter, but the backup medium still holds the sets of the old
// one: they must survive, and the new set takes the first number they leave free.
TEST_F(DatensicherTest, ABackupNeverOverwritesASetAlreadyOnTheMedium) {
  const DataFiles old_set = sample_data(31);
  make_set('D', 1, old_set);
  make_set('D', 2, sample_data(32));
  write_file_bytes(host_path('D', "WSICH-MERAKOND/MKN00004.001"), {});  // a data file alone
  const std::vector<std::uint8_t> old_catalog =
      read_file_bytes(host_path('D', "WSICH-MERAKOND/MKN00001.W01"));
  const std::vector<std::uint8_t> old_data =
      read_file_bytes(host_path('D', "WSICH-MERAKOND/MKN00001.001"));

  const DataFiles current = sample_data(33);
  put_data(current);
  // Removing the counter file starts the count again while sets 1 and 2 and a lone data file of
  // set 4 stay on D, so the backups must take 3 and then 5.
  fs::remove(host_path('C', "WMERAKOND/ss.dat"));
  EXPECT_EQ(backup_to('D'), 0);
  EXPECT_EQ(last_text("Tinfofrm"), "Gesichert: 3 auf Laufwerk D im Ordner WSICH-MERAKOND");
  EXPECT_EQ(counter_on_disk().last_set_number, 3);
  EXPECT_EQ(read_file_bytes(host_path('D', "WSICH-MERAKOND/MKN00001.W01")), old_catalog);
  EXPECT_EQ(read_file_bytes(host_path('D', "WSICH-MERAKOND/MKN00001.001")), old_data);

  EXPECT_EQ(backup_to('D'), 0);  // 4 is taken by its data file
  EXPECT_EQ(last_text("Tinfofrm"), "Gesichert: 5 auf Laufwerk D im Ordner WSICH-MERAKOND");
  EXPECT_EQ(set_files('D'), (std::vector<std::string>{
                                "MKN00001.001", "MKN00001.W01", "MKN00002.001", "MKN00002.W01",
                                "MKN00003.001", "MKN00003.W01", "MKN00004.001", "MKN00005.001",
                                "MKN00005.W01"}));
}

TEST_F(DatensicherTest, ABackupNeedsTwelveMillionBytesBeyondTheCatalogsAndFourKilobytes) {
  put_data(sample_data(1));
  put_counter(0);
  // 12,008,912 is 12,000,000 plus 4,096 plus 4,816, which is two catalogs of 2,408 bytes (an
  // 8-byte head and 50 entries of 48); one byte less must fail.
  host.set_free_bytes('D', 12'008'912);
  EXPECT_EQ(backup_to('D'), 0);
  EXPECT_EQ(seen().back(), "Tinfofrm Meldung  (9410)");

  host.set_free_bytes('D', 12'008'911);
  // Enter on error 9403, Enter on 9414, Escape on the question, and Enter on the failure summary
  // 9406.
  script("Tinfofrm key Enter\nTinfofrm key Enter\nTfragefrm key Escape\nTinfofrm key Enter\n");
  EXPECT_EQ(backup_to('D'), 1);
  const std::vector<std::string> all = seen();
  // The first two windows belong to the successful run and are skipped.
  EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end()),
            (std::vector<std::string>{backup_window, "Tinfofrm Fehler  (9403)",
                                      "Tinfofrm Meldung  (9414)", "Tfragefrm Frage  (9910)",
                                      "Tinfofrm Meldung  (9406)"}));
  EXPECT_EQ(windows()[4]["Label1"].text, "Zu wenig Platz auf Laufwerk D");
  // Only set 1 from the first run remains; the failed run left no files.
  EXPECT_EQ(set_files('D'), (std::vector<std::string>{"MKN00001.001", "MKN00001.W01"}));
}

TEST_F(DatensicherTest, ProgressIsCutAt100AndTheFinalStepShowsTheFullBarForASecond) {
  // The form is used directly here; backup holds the mode and the totals that the form reads.
  backup.backup_mode = restore_mode;
  Tdatensicherfrm form;
  backup.progress_total = 2;
  // With a total of 2, three steps show 1 %; 300 more steps are cut at 100.
  for (int i = 0; i < 3; ++i) form.show_progress(false);
  EXPECT_EQ(form.ProgressBar1.position(), 1);
  EXPECT_EQ(form.Label2.text(), "   1 % eingelesen");
  for (int i = 0; i < 300; ++i) form.show_progress(false);
  EXPECT_EQ(backup.progress_percent, 100);
  EXPECT_EQ(form.ProgressBar1.position(), 100);

  // A total of 0 still leaves the percent at 100.
  backup.progress_total = 0;  // as a damaged catalog could give
  form.show_progress(false);
  EXPECT_EQ(backup.progress_percent, 100);

  backup.backup_mode = backup_mode_on;
  backup.progress_total = 1000;
  const std::uint32_t before = platform().tick_count();
  // The final step in backup mode shows the full bar and advances the platform clock by at least
  // 1000 ms.
  form.show_progress(true);
  EXPECT_EQ(form.ProgressBar1.position(), 100);
  EXPECT_EQ(form.Label2.text(), " 100 % gesichert");
  EXPECT_GE(platform().tick_count() - before, 1000u);
}

// Label4 is the warning for a backup onto drive C; the set still lands in C's set folder.
TEST_F(DatensicherTest, ABackupOntoTheProgramDriveWarnsAndEndsWithTheFullBar) {
  put_data(sample_data(4));
  put_counter(0);
  backup.backup_mode = backup_mode_on;
  backup.backup_drive = 'C';
  Tdatensicherfrm form;
  form.run_backup();
  EXPECT_TRUE(form.result().ok);
  EXPECT_TRUE(form.Label4.visible());
  EXPECT_EQ(form.ProgressBar1.position(), 100);
  EXPECT_EQ(form.Label2.text(), " 100 % gesichert");
  EXPECT_EQ(set_files('C'), (std::vector<std::string>{"MKN00001.001", "MKN00001.W01"}));
}

// A platform operation that fails during a restore: the live data stays as it was.
struct RestoreFault {
  const char* name;
  // Puts rules on the fault platform before the restore starts.
  std::function<void(FaultPlatform&)> arm;
};

// Each rule hits a different stage of the restore from sample_data(1, 3000): reading a block,
// writing staging file 3, filling the disk under BUCH, creating a staging file, and a live file
// held by another program.
const RestoreFault restore_faults[] = {
    {"BlockReadError",
     [](FaultPlatform& f) {
       f.fail_nth(op::read, "D:\\WSICH-MERAKOND\\MKN00001.001", 3, io::medium_error);
     }},
    {"WriteErrorOnTheThirdDataFile",
     [](FaultPlatform& f) { f.fail_every(op::write, "C:" + staging_file_path(3), 29); }},
    {"DiskFullDuringStaging",
     [](FaultPlatform& f) { f.disk_full_after("C:\\WMERAKOND\\BUCH\\*", 150'000); }},
    {"StagingFileCannotBeCreated",
     [](FaultPlatform& f) { f.fail_nth(op::create, "C:\\WMERAKOND\\BUCH\\*", 9, io::disk_full); }},
    {"LiveMasterFileInUse",
     [](FaultPlatform& f) { f.file_in_use("C:\\WMERAKOND\\BUCH\\STAMM.DAT"); }},
};

class RestoreFaultTest : public DatensicherTest,
                         public ::testing::WithParamInterface<RestoreFault> {};

TEST_P(RestoreFaultTest, LeavesTheLiveDataAsItWas) {
  make_set('D', 1, sample_data(1, 3000));
  const DataFiles live = sample_data(2);
  put_data(live);
  put_counter(1);
  GetParam().arm(faults());

  EXPECT_EQ(restore_from('D'), 1);
  EXPECT_EQ(seen().back(), "Tinfofrm Meldung  (9409)");
  EXPECT_TRUE(windows().back()["button_Hilfe"].enabled);  // help page 942
  // 942 is the help page that the failure message's help button leads to.
  EXPECT_EQ(shared().help_number, 942);
  EXPECT_EQ(data_on_disk(), live);
}

INSTANTIATE_TEST_SUITE_P(Faults, RestoreFaultTest, ::testing::ValuesIn(restore_faults),
                         [](const ::testing::TestParamInfo<RestoreFault>& p) {
                           return std::string(p.param.name);
                         });

// A live file that cannot be replaced halfway through (another program holds it longer than the
// restore waits): the files put in place so far go back.
TEST_F(DatensicherTest, ARestoreThatCannotPutAFileInPlaceGivesTheOldDataBack) {
  make_set('D', 1, sample_data(1));
  const DataFiles live = sample_data(2);
  put_data(live);
  put_counter(1);
  // Every rename of the live ABSCH.DAT fails, so the restore gives up after its patience and puts
  // back what it had already moved into place.
  faults().fail_every(op::rename, "C:\\WMERAKOND\\BUCH\\ABSCH.DAT", io::sharing_violation);
  const std::uint32_t began = platform().tick_count();

  EXPECT_EQ(restore_from('D'), 1);
  EXPECT_EQ(seen().back(), "Tinfofrm Meldung  (9409)");
  EXPECT_EQ(data_on_disk(), live);  // and no work file
  EXPECT_GE(platform().tick_count() - began, held_file_patience_ms) << "it waited";
  EXPECT_LT(platform().tick_count() - began, 2 * held_file_patience_ms) << "and no longer";
}

// A virus scanner or the search indexer holds a file for a moment just after it was written or
// renamed: the restore and the backup wait for it, a little longer each time, and go on as if
// nothing had been.
struct HeldFile {
  const char* name;
  bool backup;  // else a restore
  OpSet op;
  const char* path;
  int code;
  // The number of failures before the operation goes through.
  std::uint64_t times;
  // The waits start at 10 ms and double after each failure, so 3 failures take 10 + 20 + 40 = 70
  // ms.
  std::uint32_t waited_ms;  // at least, on the platform's clock
};

const HeldFile held_files[] = {
    {"restore_renames_a_decoded_file_into_place", false, op::rename,
     "C:\\WMERAKOND\\BUCH\\~MKR05.TMP", io::sharing_violation, 3, 10 + 20 + 40},
    {"restore_moves_a_live_file_aside", false, op::rename, "C:\\WMERAKOND\\BUCH\\KASSE.DAT",
     io::access_denied, 1, 10},
    {"restore_removes_a_kept_file", false, op::remove, "C:\\WMERAKOND\\BUCH\\~MKO05.TMP",
     io::sharing_violation, 5, 10 + 20 + 40 + 80 + 160},
    {"backup_removes_its_probe_file", true, op::remove, "D:\\xxx", io::access_denied, 2, 10 + 20},
};

// Makes gtest print a parameter by its name rather than by its bytes.
void PrintTo(const HeldFile& h, std::ostream* os) { *os << h.name; }

class HeldFileTest : public DatensicherTest, public ::testing::WithParamInterface<HeldFile> {};

TEST_P(HeldFileTest, IsWaitedForAndTheRunSucceeds) {
  const HeldFile& held = GetParam();
  make_set('D', 1, sample_data(1));
  put_data(sample_data(2));
  put_counter(1);
  // The first times calls of the operation on path fail with code; later calls go through.
  faults().fail_first(held.op, held.path, held.times, held.code);
  const std::uint32_t began = platform().tick_count();

  if (held.backup) {
    EXPECT_EQ(backup_to('D'), 0);
    EXPECT_EQ(seen().back(), "Tinfofrm Meldung  (9410)");
    // Four files: set 1 and the new set 2.
    EXPECT_EQ(set_files('D').size(), 4u);
    // The probe file is gone once its retried removal went through.
    EXPECT_FALSE(fs::exists(host_path('D', "xxx")));
  } else {
    EXPECT_EQ(restore_from('D'), 0);
    EXPECT_EQ(seen().back(), "Tinfofrm Meldung  (9415)");
    EXPECT_EQ(data_on_disk(), test::as_restored(sample_data(1)));  // and no work file
  }
  EXPECT_GE(platform().tick_count() - began, held.waited_ms);
}

INSTANTIATE_TEST_SUITE_P(Moment, HeldFileTest, ::testing::ValuesIn(held_files),
                         [](const ::testing::TestParamInfo<HeldFile>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(DatensicherTest, ABlockThatCannotBeWrittenFailsTheBackupAndRemovesTheSet) {
  put_data(sample_data(1, 3000));
  put_counter(2);
  // The counter says 2, so set 3 is the one being made; the second write to its data file fails.
  faults().fail_nth(op::write, "D:\\WSICH-MERAKOND\\MKN00003.001", 2, io::medium_error);
  script("Tinfofrm key Enter\nTinfofrm key Enter\n");

  EXPECT_EQ(backup_to('D'), 1);
  EXPECT_EQ(seen(), (std::vector<std::string>{backup_window, "Tinfofrm Meldung  (9405)",
                                              "Tinfofrm Meldung  (9406)"}));
  EXPECT_TRUE(set_files('D').empty());
  // The counter stays at 2, and no file of set 3 remains.
  EXPECT_EQ(counter_on_disk().last_set_number, 2);
}

}  // namespace
}  // namespace mk
