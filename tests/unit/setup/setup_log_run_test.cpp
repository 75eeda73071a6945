// Whole installations with the setup log: a new installation on D from a medium on E, with a
// program PDF that another program holds open, a manual, and an initial set of data of version
// 3.1 (so the restore and the conversion run). What the user sees, how the program ends and what
// lands on the drives are the same without a log, with one, and with a log that the drive (or
// every place) refuses; the log itself names every window and file of the run, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_run.h"
#include "backup_fixture.h"
#include "files/typed_file.h"
#include "formats/master_record.h"
#include "formats/package_format.h"
#include "platform/fault/fault_platform.h"
#include "platform/io_codes.h"
#include "program_ends.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"
#include "setup/setupunit.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;
using Tree = std::map<std::string, ByteVector>;

ByteVector pattern(std::size_t size, unsigned seed) {
  ByteVector b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return b;
}

struct Outcome {
  std::vector<std::string> seen;  // windows, message boxes, tones, closes
  Tree c;
  Tree d;
  std::optional<EndHow> how;
  bool installed = false;  // the end steps told the user of a complete installation (I 32)
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// One program: the medium on E (current), drives C and D empty, the temporary folder its own.
class Installation : public test::ProgramFixture {
 public:
  Installation() {
    for (char drive : {'E', 'F'}) {
      fs::create_directories(host_path(drive));
      host.map_drive(drive, host_path(drive));
    }
    fs::create_directories(tmp / "temp");
    host.set_temp_folder(tmp / "temp");
    for (char drive : {'C', 'D', 'E'}) host.set_free_bytes(drive, 1'000'000'000);
    write_package();
    test::write_file_bytes(host_path('E', "MERAKON-Handbuch.pdf"), test::bytes_of("%PDF Handbuch"));
    write_initial_set();
    host.lock_file("D:\\WMERAKOND\\Hinweise.pdf");
    EXPECT_EQ(host.set_current_directory("E:\\"), 0);
  }
  void TestBody() override {}
  using ProgramFixture::events;

  // The installation on D with the log kept or not, the given faults armed.
  Outcome install(bool with_log, const std::function<void(FaultPlatform&)>& arm = {}) {
    Platform& inner = platform();
    FaultPlatform faults(inner);
    if (arm) arm(faults);
    set_platform(&faults);
    script("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
    setup_log::WatchingBackend watched(ui::application().backend());
    if (with_log) {
      ui::application().set_backend(&watched);
      setup_log::begin_run("test");
    }
    Outcome o;
    const std::optional<ProgramEnd> end = test::program_end_of([] {
      Tsetupfrm main_window;
      main_window.run_as_main();
    });
    if (end) {
      o.how = end->how;
      if (with_log) setup_log::end_run(end->code, end->how);
    }
    set_platform(&inner);
    o.seen = events();
    o.c = tree('C');
    o.d = tree('D');
    o.d.erase("WMERAKOND/SETUP.LOG");
    o.installed = std::find(o.seen.begin(), o.seen.end(), "window Tinfofrm Meldung  (32)") !=
                  o.seen.end();
    return o;
  }

  std::string log_text(const fs::path& p) const {
    if (!fs::exists(p)) return {};
    const ByteVector b = test::read_file_bytes(p);
    return {b.begin(), b.end()};
  }
  std::string target_log() const { return log_text(host_path('D', "WMERAKOND/SETUP.LOG")); }
  std::string temp_log() const { return log_text(tmp / "temp" / "MERAKON-SETUP.LOG"); }

 private:
  void write_package() {
    test::Catalog catalog = test::full_catalog();
    catalog = test::with(catalog, {'T', 9610, "Vielen Dank"});
    const std::vector<std::pair<std::string, ByteVector>> files = {
        {"\\WMERAKOND\\TDB\\text.txt", test::catalog_bytes(catalog)},
        {"\\WMERAKOND\\MERAKON.EXE", pattern(20'000, 1)},
        {"\\WMERAKOND\\Hinweise.pdf", pattern(300, 2)},
    };
    MemoryPackage package;
    for (const auto& [name, bytes] : files) ASSERT_TRUE(package.add_file(name, bytes));
    test::write_file_bytes(host_path('E', "d_meraD.000"), package.directory_file());
    test::write_file_bytes(host_path('E', "d_meraD.dat"), package.data_file());
  }

  // MKN00000 on the medium, saved by the backup module from data files on F with one record
  // each; the master record holds version 3.1 and counts one plan record of each kind.
  void write_initial_set() {
    fs::create_directories(host_path('F', "WMERAKOND/BUCH"));
    for (const DataFileEntry& entry : data_file_table) {
      if (entry.file_name.empty()) continue;
      ByteVector record(entry.record_size, 7);
      if (entry.file_name == master_file_name) {
        MasterRecord master;
        master.bytes()[MasterRecord::version_offset] = 3;
        std::copy_n("3.1", 3, master.bytes().begin() + MasterRecord::version_offset + 1);
        master.set_plan_in_count(1);
        master.set_plan_out_count(1);
        record.assign(master.bytes().begin(), master.bytes().end());
      }
      test::write_file_bytes(host_path('F', "WMERAKOND/BUCH/" + std::string(entry.file_name)),
                             record);
    }
    ASSERT_EQ(host.set_current_directory("F:\\"), 0);
    const RunResult written = create_backup_set("E:\\", 0, 0, {});
    ASSERT_TRUE(written.ok) << written.problem;
    set_file_mode(FileMode::read_write);
    host.remove_drive('F');
  }

  Tree tree(char drive) const {
    Tree t;
    const fs::path root = host_path(drive);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::string key = fs::relative(e.path(), root).generic_string();
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      t[key] = test::read_file_bytes(e.path());
    }
    return t;
  }
};

Outcome install(bool with_log, const std::function<void(FaultPlatform&)>& arm = {}) {
  Installation program;
  return program.install(with_log, arm);
}

TEST(SetupLogInstallation, ALogThatTheDriveRefusesChangesNothingTheUserSeesOrGets) {
  const Outcome without = install(false);
  ASSERT_EQ(without.how, EndHow::exit);
  ASSERT_TRUE(without.installed) << "the run restores and converts";
  ASSERT_EQ(without.d.count("WMERAKOND/BUCH/PLANEIN.DAT"), 1u);

  struct Case {
    const char* name;
    std::function<void(FaultPlatform&)> arm;
  };
  const std::vector<Case> cases = {
      {"a log that is written", {}},
      {"the log's file write-protected",
       [](FaultPlatform& f) {
         f.fail_every(op::changes, "D:\\WMERAKOND\\SETUP.LOG", io::write_protected);
       }},
      {"the drive full for the log",
       [](FaultPlatform& f) { f.disk_full_after("D:\\WMERAKOND\\SETUP.LOG", 0); }},
      {"every place refusing the log",
       [](FaultPlatform& f) { f.fail_every(op::files, "*SETUP.LOG", io::medium_error); }},
  };
  for (const Case& c : cases) EXPECT_EQ(install(true, c.arm), without) << c.name;
}

TEST(SetupLogInstallation, TheLogNamesEveryWindowAndFileOfTheRunInOrder) {
  Installation program;
  const Outcome o = program.install(true);
  ASSERT_TRUE(o.installed);
  const std::string log = program.target_log();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(program.temp_log().empty()) << "the run reached its target whole";

  // Each of these is one line of the log, in this order (times and the build line aside).
  const std::vector<std::string> expected = {
      "Installationsmedium: E:\\",
      "Vorhandene Installationen: keine",
      "Fenster \xE2\x80\x9EInstallationsprogramm f\xC3\xBCr MERAKON",
      "Ziellaufwerk: D",
      "Freier Speicher auf D: 1.000.000.000 Bytes (1,0 GB)",
      "Installationstabelle: E:\\d_meraD.000, 3 Eintr\xC3\xA4ge",
      "Programmdatei geschrieben: D:\\WMERAKOND\\TDB\\text.txt, ",
      "Programmdatei geschrieben: D:\\WMERAKOND\\MERAKON.EXE, 20.000 Bytes",
      "Programmdatei nicht ersetzt, von einem anderen Programm ge\xC3\xB6" "ffnet: "
      "D:\\WMERAKOND\\Hinweise.pdf",
      "Datei kopiert: D:\\WMERAKOND\\MERAKON-Handbuch.pdf, 13 Bytes",
      "Datei nicht kopiert: E:\\Informationen zu MERAKON-Demo.pdf nach "
      "D:\\WMERAKOND\\Informationen zu MERAKON-Demo.pdf, E/A-Code 2 (Datei nicht gefunden)",
      "Datei kopiert: C:\\WSICH-MERAKOND\\MKN00000.W01, 2.408 Bytes",
      "Datei kopiert: C:\\WSICH-MERAKOND\\MKN00000.001, ",
      "Fenster \xE2\x80\x9E" "Datenr\xC3\xBC" "cksicherung\xE2\x80\x9C (Tdatensicherfrm)",
      "R\xC3\xBC" "cksicherung der Datensicherung 0 von Laufwerk C",
      "Datei zur\xC3\xBC" "ckgesichert: D:\\WMERAKOND\\BUCH\\STAMM.DAT",
      "R\xC3\xBC" "cksicherung erfolgreich, ",
      "Meldung I 9415: \xE2\x80\x9E" "Eingelesen: 0 von Laufwerk C\xE2\x80\x9C",
      "Fenster \xE2\x80\x9EMERAKON wird auf die aktuelle Version umgesetzt, bitte haben Sie "
      "Geduld.\xE2\x80\x9C (Tumsetzroutfrm)",
      "Umsetzung der Daten: Version \xE2\x80\x9E" "3.1\xE2\x80\x9C gefunden",
      "Umsetzung erfolgreich, Version jetzt \xE2\x80\x9E" "3.2\xE2\x80\x9C",
      "Meldung I 32: \xE2\x80\x9E" "Die Installation ist beendet.\xE2\x80\x9C",
      "Fenster \xE2\x80\x9EInstallationsprogramm f\xC3\xBCr MERAKON Das Buchf\xC3\xBChrungsprogramm "
      "f\xC3\xBCr Vereine\xE2\x80\x9C (Tendebildfrm)",
      "Ende: Installation erfolgreich (run_ok 1, Exit-Code 0)",
  };
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = log.find("  " + line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found + line.size();
  }

  // Every window and message box the user saw is named, and nothing more.
  std::vector<std::string> shown;
  for (const std::string& e : program.events())
    if (e.starts_with("window ") || e.starts_with("msgbox "))
      shown.push_back(e.substr(0, e.find(' ', 7)));
  EXPECT_EQ(test::windows_in_setup_log(log), shown);
}

}  // namespace
}  // namespace mk
