// The setup log: its lines, where a run goes (memory, the target's \WMERAKOND\SETUP.LOG, the
// temporary folder), the limits of a run and of the file, and that a log which cannot be written
// leaves the program's I/O state alone.
#include "runtime/setup_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/typed_file.h"
#include "platform/fault/fault_platform.h"
#include "platform/io_codes.h"
#include "program_fixture.h"
#include "runtime/message_windows.h"
#include "runtime/setup_log_format.h"
#include "runtime/shared_state.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
namespace log = setup_log;

// ---- the text

TEST(SetupLogFormat, NumbersAndCodesInWords) {
  // grouped puts a dot before every three digits counted from the right. io_code_text adds a
  // description only for a code it knows, such as 32. 0 and 4711 get the bare number.
  EXPECT_EQ(log::grouped(0), "0");
  EXPECT_EQ(log::grouped(999), "999");
  EXPECT_EQ(log::grouped(1000), "1.000");
  EXPECT_EQ(log::grouped(52'345'678'912), "52.345.678.912");
  EXPECT_EQ(log::io_code_text(32), "E/A-Code 32 (Datei wird von einem anderen Programm benutzt)");
  EXPECT_EQ(log::io_code_text(4711), "E/A-Code 4711");
  EXPECT_EQ(log::io_code_text(0), "E/A-Code 0");
}

TEST(SetupLogFormat, AnEventIsOneLineOfUtf8WithItsTime) {
  // The header carries the whole stamp; an event line keeps only the time after its space.
  EXPECT_EQ(log::run_header("15.12.2026 13:05:09"),
            "===== Setup-Lauf vom 15.12.2026, 13:05:09 =====\r\n");
  // CR, LF and the tab each become one space. Each single byte above 0x7F comes out as a two-byte
  // UTF-8 sequence, and quoted wraps its text in two three-byte marks.
  EXPECT_EQ(log::event_line("15.12.2026 13:05:09", "Ung\xFCltige\r\nEingabe\t" + log::quoted("C")),
            "13:05:09  Ung\xC3\xBCltige  Eingabe \xE2\x80\x9E" "C\xE2\x80\x9C\r\n");
  EXPECT_EQ(log::event_line("", "x"), "??:??:??  x\r\n") << "a clock that gives no text";

  // 5000 two-byte characters overflow line_limit. The cut lands on a character boundary and the
  // line still ends in CR LF.
  const std::string longest = log::event_line("15.12.2026 13:05:09", std::string(5000, '\xFC'));
  EXPECT_LE(longest.size(), log::line_limit);
  EXPECT_TRUE(longest.ends_with("\xC3\xBC\r\n")) << "cut between characters, never inside one";
}

// A minimal run as recent_runs sees it: a marker line, then one event line whose size the filler
// pads.
std::string run(const std::string& name, std::size_t filler = 0) {
  return "===== " + name + "\r\n12:00:00  " + std::string(filler, 'x') + "\r\n";
}

// recent_runs keeps the newest whole runs that fit in room. With one byte too few, A goes
// entirely; with c.size()-1, nothing is kept. Text before the first marker at a line start is
// dropped, and a marker inside a line does not count.
TEST(SetupLogFormat, RecentRunsDropTheOldestWholeAndWhatPrecedesTheFirst) {
  const std::string a = run("A", 100);
  const std::string b = run("B", 50);
  const std::string c = run("C", 10);
  const std::string all = a + b + c;
  struct Case {
    std::string text;
    std::size_t room;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {all, all.size(), all},
      {all, all.size() - 1, b + c},
      {all, b.size() + c.size(), b + c},
      {all, c.size(), c},
      {all, c.size() - 1, ""},
      {"rest of a run cut off\r\n" + b + c, 10'000, b + c},
      {"no run at all\r\n", 10'000, ""},
      {"x ===== not at a line start\r\n" + c, 10'000, c},
      {"", 10'000, ""},
  };
  for (const Case& k : cases)
    EXPECT_EQ(log::recent_runs(k.text, k.room), k.kept) << k.text.size() << " in " << k.room;
}

// ---- where a run goes

class SetupLogRun : public test::ProgramFixture {
 protected:
  // A fresh temporary folder lets temp_log read exactly the file that a run falls back to.
  SetupLogRun() {
    fs::create_directories(tmp / "temp");
    host.set_temp_folder(tmp / "temp");
  }
  // Discarding the run keeps a run left open by a failing test out of the next test.
  ~SetupLogRun() override { log::discard_run(); }

  static std::string text_of(const fs::path& p) {
    // "(none)" lets expectations tell an absent file from an empty one.
    if (!fs::exists(p)) return "(none)";
    const std::vector<std::uint8_t> bytes = test::read_file_bytes(p);
    return {bytes.begin(), bytes.end()};
  }
  std::string target_log(char drive = 'D') const {
    return text_of(host_path(drive, "WMERAKOND/SETUP.LOG"));
  }
  std::string temp_log() const { return text_of(tmp / "temp" / "MERAKON-SETUP.LOG"); }
  void put_target_log(const std::string& text) {
    fs::create_directories(host_path('D', "WMERAKOND"));
    test::write_file_bytes(host_path('D', "WMERAKOND/SETUP.LOG"), test::bytes_of(text));
  }

  // The lines of a file without the byte-order mark and the times: "RUN" for a run's header.
  static std::vector<std::string> logged(std::string_view text) {
    // Each event line's first ten characters, the eight-character time and two spaces, are cut
    // off.
    if (text.starts_with(log::byte_order_mark)) text.remove_prefix(log::byte_order_mark.size());
    std::vector<std::string> out;
    while (!text.empty()) {
      const std::size_t end = text.find("\r\n");
      const std::string_view line = text.substr(0, end);
      if (line.starts_with(log::run_marker))
        out.emplace_back("RUN");
      else
        out.emplace_back(line.substr(std::min<std::size_t>(10, line.size())));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 2);
    }
    return out;
  }

  // Announces drive D with one billion free bytes and accepts it, which makes D the run's target.
  void target_d() {
    log::drive_entered("D");
    log::free_space(1'000'000'000);
    log::drive_accepted();
  }
};

// Lines logged before \WMERAKOND exists are held in memory. The first line after it exists writes
// the byte-order mark, the header and everything held, and later lines are appended. The result is
// eight lines: header, program, drive, space, three errors, end.
TEST_F(SetupLogRun, LinesWaitUntilTheInstallationFolderExistsThenEachIsAddedAsItComes) {
  log::begin_run("test");
  target_d();
  log::program_error(1);
  EXPECT_EQ(target_log(), "(none)") << "no \\WMERAKOND yet";

  fs::create_directories(host_path('D', "WMERAKOND"));
  log::program_error(2);
  const std::string first = target_log();
  ASSERT_TRUE(first.starts_with(std::string(log::byte_order_mark) + "===== Setup-Lauf vom "));
  log::program_error(3);
  EXPECT_TRUE(target_log().starts_with(first)) << "appended, not written anew";
  log::end_run(0, EndHow::exit);

  const std::vector<std::string> lines = logged(target_log());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "RUN");
  EXPECT_TRUE(lines[1].starts_with("Programm: test ")) << lines[1];
  EXPECT_TRUE(lines[1].find("-Bit) unter ") != std::string::npos) << lines[1];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"Ziellaufwerk: D",
                                      "Freier Speicher auf D: 1.000.000.000 Bytes (1,0 GB)",
                                      "Programmfehler 1", "Programmfehler 2", "Programmfehler 3",
                                      "Ende: Installation abgebrochen (run_ok 0, Exit-Code 0)"}));
  EXPECT_EQ(temp_log(), "(none)");
}

// With no drive, an unknown drive, or D never accepted, the run has no target and end_run writes
// to the temporary log. EndHow::closed is worded as a cancellation by the user.
TEST_F(SetupLogRun, ARunThatNeverReachesItsTargetGoesToTheTemporaryFolder) {
  for (const char* drive : {"", "Q", "D"}) {
    SCOPED_TRACE(drive);
    fs::remove_all(tmp / "temp" / "MERAKON-SETUP.LOG");
    log::begin_run("test");
    log::drive_entered(drive);
    log::free_space(-1);
    log::end_run(0, EndHow::closed);
    EXPECT_EQ(target_log(), "(none)");
    const std::vector<std::string> lines = logged(temp_log());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "Ende: vom Benutzer abgebrochen (run_ok 0, Exit-Code 0)");
  }
}

// Without begin_run every call is ignored, including end_run.
TEST_F(SetupLogRun, NothingIsWrittenWhileNoRunIsBegun) {
  fs::create_directories(host_path('D', "WMERAKOND"));
  target_d();
  log::program_error(1);
  log::end_run(0, EndHow::exit);
  EXPECT_EQ(target_log(), "(none)");
  EXPECT_EQ(temp_log(), "(none)");
}

// Before the new run is written, whole earlier runs are dropped, oldest first, until the file
// stays below file_limit. A run with room to spare is only appended.
TEST_F(SetupLogRun, EarlierRunsStayBelowTheLimitTheOldestGivingWayWhole) {
  // Four earlier runs of 300,000 bytes each: more than the limit, of which the file can keep two
  // beside a new run.
  std::vector<std::string> earlier;
  for (char name = 'A'; name <= 'D'; ++name)
    earlier.push_back(run(std::string(1, name), 300'000 - run(std::string(1, name)).size()));
  std::string file(log::byte_order_mark);
  for (const std::string& r : earlier) file += r;
  put_target_log(file);

  log::begin_run("test");
  target_d();
  log::end_run(0, EndHow::exit);
  const std::string after = target_log();
  EXPECT_LT(after.size(), log::file_limit);
  const std::string kept = std::string(log::byte_order_mark) + earlier[2] + earlier[3];
  ASSERT_TRUE(after.starts_with(kept)) << "A and B gave way, C and D stayed whole";
  // The new run follows the two kept runs directly.
  EXPECT_EQ(logged(after.substr(kept.size()))[0], "RUN");

  // With room to spare, the next run is only appended.
  log::begin_run("test");
  target_d();
  log::end_run(0, EndHow::exit);
  EXPECT_TRUE(target_log().starts_with(after));
}

// Whatever lies at the log's name but a log of the setup's own stays byte for byte as it is, and
// so does every file a link there leads to: the run goes to the temporary folder instead, and
// when the temporary log is no file of its own either, nowhere.
TEST_F(SetupLogRun, AnythingButALogOfItsOwnAtTheNameStaysUntouched) {
  // Each case plants either a foreign file or a link at the target log's name, or a link at the
  // temporary log's name. Afterwards the master data, the outside file and whatever lay at the
  // target must be unchanged.
  const std::string stamm = "Stammdaten des Vereins";
  const fs::path outside = tmp / "outside.dat";
  const fs::path target = host_path('D', "WMERAKOND/SETUP.LOG");
  const fs::path temp = tmp / "temp" / "MERAKON-SETUP.LOG";
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool at_target;  // else at the temporary log's name, and the run has no target
  };
  const std::vector<Case> cases = {
      {"notes of the treasurer", [&] { put_target_log("Notizen des Kassenwarts\r\n"); }, true},
      {"symbolic link to STAMM.DAT",
       [&] { fs::create_symlink("BUCH/STAMM.DAT", target); }, true},
      {"hard link to STAMM.DAT",
       [&] { fs::create_hard_link(host_path('D', "WMERAKOND/BUCH/STAMM.DAT"), target); }, true},
      {"symbolic link out of the drive", [&] { fs::create_symlink(outside, target); }, true},
      {"temporary log a symbolic link, no target",
       [&] { fs::create_symlink(outside, temp); }, false},
      {"temporary log a hard link, no target", [&] { fs::create_hard_link(outside, temp); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with a fresh folder, fresh copies of the protected data and no temporary
    // log.
    fs::remove_all(host_path('D', "WMERAKOND"));
    fs::remove(temp);
    fs::create_directories(host_path('D', "WMERAKOND/BUCH"));
    test::write_file_bytes(host_path('D', "WMERAKOND/BUCH/STAMM.DAT"), test::bytes_of(stamm));
    test::write_file_bytes(outside, test::bytes_of(stamm));
    c.plant();
    const std::string before = text_of(target);

    log::begin_run("test");
    if (c.at_target) target_d();
    log::program_error(1);
    log::end_run(0, EndHow::exit);

    EXPECT_EQ(text_of(host_path('D', "WMERAKOND/BUCH/STAMM.DAT")), stamm);
    EXPECT_EQ(text_of(outside), stamm);
    EXPECT_EQ(text_of(target), before);
    if (c.at_target) {
      EXPECT_EQ(logged(temp_log()).back(), "Ende: Installation abgebrochen (run_ok 0, Exit-Code 0)");
    } else {
      // The temporary name is still the planted link: a symbolic link, or a file with two names.
      EXPECT_TRUE(fs::is_symlink(temp) || fs::hard_link_count(temp) == 2);
    }
  }
}

TEST_F(SetupLogRun, ALongRunKeepsItsHeadAndItsNewestLines) {
  // Without \WMERAKOND the accepted target never becomes writable, so the run is held in memory
  // and ends in the temporary folder.
  for (bool on_target : {true, false}) {
    SCOPED_TRACE(on_target ? "on the target" : "in memory, then the temporary folder");
    fs::remove_all(host_path('D', "WMERAKOND"));
    if (on_target) fs::create_directories(host_path('D', "WMERAKOND"));
    log::begin_run("test");
    target_d();
    for (int i = 1; i <= 12'000; ++i) log::program_error(i);
    log::end_run(0, EndHow::exit);

    const std::string file = on_target ? target_log() : temp_log();
    // Both files hold the header and program lines, an omission note, the newest errors without a
    // gap up to 12000, and the end line, all within run_limit.
    EXPECT_LE(file.size(), log::byte_order_mark.size() + log::run_limit);
    const std::vector<std::string> lines = logged(file);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "RUN");
    EXPECT_TRUE(lines[1].starts_with("Programm: "));
    EXPECT_EQ(lines[2], "(\xC3\xA4ltere Zeilen dieses Laufs ausgelassen)");
    EXPECT_EQ(lines[lines.size() - 2], "Programmfehler 12000");
    EXPECT_TRUE(lines.back().starts_with("Ende: "));
    // Every line between is one of the newest, in order.
    const int oldest = std::stoi(lines[3].substr(std::string("Programmfehler ").size()));
    for (std::size_t i = 3; i + 1 < lines.size(); ++i)
      ASSERT_EQ(lines[i], "Programmfehler " + std::to_string(oldest + static_cast<int>(i) - 3));
  }
}

// A log that cannot be written changes nothing of what the program does: nothing is said.
TEST_F(SetupLogRun, ALogThatCannotBeWrittenIsSkippedWithoutAWord) {
  // FaultPlatform wraps the real platform for one case at a time. The real one is restored before
  // the checks read files.
  fs::create_directories(host_path('D', "WMERAKOND"));
  Platform& inner = platform();
  struct Case {
    const char* name;
    std::function<void(FaultPlatform&)> arm;
    bool target_whole;
    bool temp_whole;
  };
  const std::vector<Case> cases = {
      {"target write-protected",
       [](FaultPlatform& f) { f.write_protect('D'); }, false, true},
      {"target full after 300 bytes",
       [](FaultPlatform& f) { f.disk_full_after("D:\\WMERAKOND\\SETUP.LOG", 300); }, false, true},
      {"every log write-protected",
       [](FaultPlatform& f) { f.fail_every(op::changes, "*SETUP.LOG", io::write_protected); },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(host_path('D', "WMERAKOND/SETUP.LOG"));
    fs::remove_all(tmp / "temp" / "MERAKON-SETUP.LOG");
    FaultPlatform faults(inner);
    set_platform(&faults);
    c.arm(faults);

    log::begin_run("test");
    target_d();
    for (int i = 1; i <= 20; ++i) log::program_error(i);
    log::end_run(0, EndHow::exit);

    set_platform(&inner);
    EXPECT_TRUE(events().empty()) << "no window, no message box";
    // A whole run is 25 lines: header and program, drive and free space, 20 errors, and the end. A
    // write-protected or full target sends the whole run to the temporary log. When every log is
    // write-protected, neither file holds it.
    const std::size_t whole = 2 + 2 + 20 + 1;
    EXPECT_EQ(logged(target_log()).size() == whole, c.target_whole) << target_log().size();
    EXPECT_EQ(logged(temp_log()).size() == whole, c.temp_whole);
  }
}

// ---- the windows

TEST_F(SetupLogRun, WindowsAndMessageBoxesAreNamedAsTheUserSeesThem) {
  // The script answers in order: the message box with OK, the message with Enter, the question
  // with Escape, and it closes the probe. The watching backend logs every window and box the UI
  // shows.
  start_with_catalog(test::with(test::full_catalog(), {'F', 9402, "Weiter"}));
  script("msgbox ok\nTinfofrm key Enter\nTfragefrm key Escape\nTprobefrm close\n");
  log::WatchingBackend watched(ui::application().backend());
  ui::application().set_backend(&watched);
  fs::create_directories(host_path('D', "WMERAKOND"));
  log::begin_run("test");
  target_d();

  struct Probe : ui::Form {
    // The caption's byte above 0x7F is logged re-encoded as UTF-8, followed by the form name in
    // parentheses.
    Probe() : ui::Form("Tprobefrm") { set_caption("Probe \xFC"); }
  };
  ui::application().message_box("Installation abgebrochen");
  // This message logs no answer line. The question's logged text gains a question mark that its
  // catalog record lacks.
  show_message(32, 0, false);
  EXPECT_EQ(show_question(9402, 0, 1, true), Choice::cancelled);
  {
    Probe probe;
    probe.show_modal();
  }
  log::end_run(0, EndHow::exit);

  const std::vector<std::string> lines = logged(target_log());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end() - 1),
            (std::vector<std::string>{
                "Meldungsfeld: \xE2\x80\x9EInstallation abgebrochen\xE2\x80\x9C",
                "Meldung I 32: \xE2\x80\x9E" "Die Installation ist beendet.\xE2\x80\x9C",
                "Frage F 9402: \xE2\x80\x9EWeiter?\xE2\x80\x9C",
                "Antwort: Abbrechen",
                "Fenster \xE2\x80\x9EProbe \xC3\xBC\xE2\x80\x9C (Tprobefrm)",
            }));
}

// Each way of answering a question or a message with Abbrechen is logged in the words of its
// button; a message closed with its close box cancelled nothing and is logged as its OK.
TEST_F(SetupLogRun, AnswersAreLoggedInTheWordsOfTheButtons) {
  // Escape and the close box on the message give cancelled and closed, logged as Abbrechen and OK.
  // Clicks on Ja and Nein log those words, and the question's close box gives yes here.
  start_with_catalog(test::with(test::full_catalog(), {'F', 9402, "Weiter"}));
  script("Tinfofrm key Escape\nTinfofrm close\nTfragefrm click button_ja\n"
         "Tfragefrm click button_nein\nTfragefrm close\n");
  fs::create_directories(host_path('D', "WMERAKOND"));
  log::begin_run("test");
  target_d();
  EXPECT_EQ(show_message(32, 0, true), Choice::cancelled);
  EXPECT_EQ(show_message(32, 0, true), Choice::closed);
  EXPECT_EQ(show_question(9402, 0, 0, true), Choice::yes);
  EXPECT_EQ(show_question(9402, 0, 1, true), Choice::no);
  EXPECT_EQ(show_question(9402, 0, 1, true), Choice::yes) << "the close box gives the default";
  log::end_run(0, EndHow::exit);

  std::vector<std::string> answers;
  for (const std::string& line : logged(target_log()))
    if (line.starts_with("Antwort")) answers.push_back(line);
  EXPECT_EQ(answers, (std::vector<std::string>{"Antwort: Abbrechen", "Antwort: OK", "Antwort: Ja",
                                               "Antwort: Nein", "Antwort: Ja"}));
}

}  // namespace
}  // namespace mk
