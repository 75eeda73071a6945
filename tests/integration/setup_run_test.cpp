// Whole runs of merakon-setup-sim on media made in the test: every path of the installation
// sequence, checked through the transcript (what the user saw) and byte for byte on the drives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media.h"
#include "sim_run.h"
#include "test_catalog.h"
#include "test_support.h"

namespace mk::it {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, Bytes>;

// Texts as the transcript shows them (UTF-8).
const std::string invalid_drive = "Ung\xC3\xBCltige Laufwerkbezeichnung";
// Transcript texts compared across many tests.
const std::string aborted = "Installation abgebrochen";
const std::string installed = "Die Installation ist beendet.";
// The host name of one manual, with UTF-8 umlauts.
const std::string ratgeber_host = "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf";

// Deterministic bytes that differ per seed: seed 1 gives 31, 38, 45, ... The i / 251 term shifts
// the pattern so it does not repeat every 256 bytes.
Bytes filler(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i)
    b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + i / 251);
  return b;
}

// The medium's catalog, with the restore's closing message in the longer wording that this suite
// checks.
Bytes medium_catalog() {
  return test::catalog_bytes(
      test::with(test::full_catalog(), {'I', 9415, "Eingelesen wurde die Sicherung $$$."}));
}

// The order matters: a fresh installation's log must name these files in exactly this order, with
// the catalog first.
std::vector<PackageFile> program_files() {
  return {
      {"\\WMERAKOND\\TDB\\text.txt", medium_catalog()},
      {"\\WMERAKOND\\MERAKON.EXE", filler(40000, 1)},  // three blocks
      {"\\WMERAKOND\\MKONTOOL.EXE", filler(5000, 2)},
      {"\\WMERAKOND\\Kurzanleitung.pdf", bytes_of("%PDF-1.4 Kurzanleitung, neue Ausgabe")},
      {"\\WMERAKOND\\BILDER\\logo.bmp", filler(700, 3)},
      {"\\WMERAKOND\\SPOOL\\leer.txt", {}},
  };
}

// The manuals of the medium by host name, and where they land below the installation folder.
const std::vector<std::pair<std::string, Bytes>>& manuals() {
  static const std::vector<std::pair<std::string, Bytes>> m = {
      {"MERAKON-Handbuch.pdf", bytes_of("%PDF-1.4 Handbuch")},
      {"Informationen zu MERAKON-Demo.pdf", bytes_of("%PDF-1.4 Informationen")},
      {ratgeber_host, bytes_of("%PDF-1.4 Ratgeber")},
      {"Struktur des Kontenrahmens.pdf", bytes_of("%PDF-1.4 Kontenrahmen")},
  };
  return m;
}

// Upper-cases ASCII only, the same as tree() does, so expected keys match its keys.
std::string key(const std::string& path) {
  std::string k = path;
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return k;
}

// The data set as it lies in the installation folder's tree.
Tree data_tree(const DataSet& data) {
  Tree t;
  for (const auto& [name, bytes] : data) t[key("WMERAKOND/BUCH/" + name)] = bytes;
  return t;
}

// The installed program files and manuals (without data).
Tree program_tree() {
  // "\WMERAKOND\BILDER\logo.bmp" becomes the key "WMERAKOND/BILDER/LOGO.BMP". EXPORT is expected
  // as an empty folder; the other folders hold a file.
  Tree t;
  for (const PackageFile& f : program_files()) {
    std::string p = f.target.substr(1);
    for (char& c : p)
      if (c == '\\') c = '/';
    t[key(p)] = f.content;
  }
  for (const auto& [name, bytes] : manuals()) t[key("WMERAKOND/" + name)] = bytes;
  t["WMERAKOND/EXPORT/"] = {};
  return t;
}

// Where both trees hold a key, b's bytes win.
Tree merged(Tree a, const Tree& b) {
  for (const auto& [k, v] : b) a[k] = v;
  return a;
}

// The counter file that a restore for the setup creates: one record of zeros.
Tree counter_file() { return {{"WMERAKOND/SS.DAT", Bytes(24, 0)}}; }

// The files a setup log names as written, in the order written, as the keys of tree() with the
// drive in front ("D/WMERAKOND/MERAKON.EXE"); a path without a drive lies on `target`.
std::vector<std::string> files_in_log(const std::string& log, char target) {
  // The prefixes of the log lines that report a written file, one kind per way of writing.
  static const std::vector<std::string> kinds = {
      "  Programmdatei geschrieben: ", "  Datei kopiert: ", "  Datei angelegt: ",
      "  Datei zur\xC3\xBC" "ckgesichert: ", "  Datei umgesetzt: "};
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const std::string& kind : kinds) {
    // Each occurrence is found; the next search starts one character later.
    for (std::size_t at = log.find(kind); at != std::string::npos; at = log.find(kind, at + 1)) {
      const std::size_t from = at + kind.size();
      // The path ends at the first comma or carriage return; if neither follows, substr takes the
      // rest of the log.
      std::string path = log.substr(from, log.find_first_of(",\r", from) - from);
      // "D:\X" becomes "D\X". A path without a drive gets the target letter in front, so on D
      // "\WMERAKOND\A" becomes "D/WMERAKOND/A".
      if (path.size() > 1 && path[1] == ':')
        path = path.substr(0, 1) + path.substr(2);
      else
        path = std::string(1, target) + path;
      for (char& c : path)
        if (c == '\\') c = '/';
      found.emplace_back(at, key(path));
    }
  }
  // Sorting by position in the log puts every kind's files together in the order they were
  // written.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [at, path] : found) paths.push_back(std::move(path));
  return paths;
}

// The bytes at which two files differ.
std::vector<std::size_t> differences(const Bytes& a, const Bytes& b) {
  // Every index where one file has ended or the bytes differ. Comparing "3.1" with "3.2" at offset
  // 171 gives {174}.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.push_back(i);
  return at;
}

class SetupRun : public ::testing::Test {
 protected:
  // Each test starts with empty drive folders C, D and E; a test that needs F creates it.
  SetupRun() {
    for (char d : {'C', 'D', 'E'}) fs::create_directories(drive(d));
  }

  fs::path drive(char letter) const { return tmp / (std::string("drive-") + letter); }
  fs::path medium() const { return drive('E'); }

  // The medium on E: the package, the manuals and (unless left out) the initial set MKN00000.
  void make_medium(const DataSet& initial = sample_data_set("3.2"), bool with_initial = true) {
    write_package(medium(), program_files());
    for (const auto& [name, bytes] : manuals()) write_bytes(medium() / name, bytes);
    // Set number 0 becomes MKN00000.W01 and MKN00000.001 on the medium.
    if (with_initial) write_backup_set(medium(), 0, initial);
  }
  Tree initial_set_on_c() const {
    return {{"WSICH-MERAKOND/MKN00000.W01", read_bytes(medium() / "MKN00000.W01")},
            {"WSICH-MERAKOND/MKN00000.001", read_bytes(medium() / "MKN00000.001")}};
  }
  // An installation of an earlier run on `letter`.
  void make_installation(char letter, const DataSet& data) {
    // Only the BUCH data folder is written, which is enough for the program to find an
    // installation.
    write_data_folder(drive(letter) / "WMERAKOND" / "BUCH", data);
  }

  // The temp folder and the run folder share one number per run. Every drive folder from C to Z
  // that exists is passed with 1e9 free bytes, and the test's own options are appended after those
  // defaults.
  SimResult run(const std::string& script, std::vector<std::string> extra = {}) {
    const fs::path temp = tmp / ("temp-" + std::to_string(runs_ + 1));
    fs::create_directories(temp);
    std::vector<std::string> options = {"--cwd", "E:\\", "--temp", temp.string()};
    for (char d = 'C'; d <= 'Z'; ++d) {
      if (!fs::exists(drive(d))) continue;
      options.insert(options.end(), {"--drive", std::string(1, d) + "=" + drive(d).string(),
                                     "--free", std::string(1, d) + "=1000000000"});
    }
    options.insert(options.end(), extra.begin(), extra.end());
    // Taken before the run, so any write to the medium fails the test.
    const Tree medium_before = tree(medium());
    SimResult r = run_sim(tmp / ("run-" + std::to_string(++runs_)), options, script);
    EXPECT_EQ(tree(medium()), medium_before) << "the medium was changed";
    // Must run before any tree comparison, because it removes SETUP.LOG from the drives.
    take_setup_log(r, temp);
    // The log's list of windows is checked against the transcript only on the program's own
    // statuses 0 and 1, not on the runner's failure codes.
    if (r.status == 0 || r.status == 1) {
      EXPECT_EQ(test::windows_in_setup_log(r.setup_log), windows_and_boxes(r)) << r.setup_log;
    }
    return r;
  }

  // The setup log off the drives, so that they hold what the installation put there.
  void take_setup_log(SimResult& r, const fs::path& temp) const {
    // Every drive is searched. A later drive's log replaces an earlier one's, and a log in the
    // temp folder replaces both.
    for (char d = 'C'; d <= 'Z'; ++d) {
      const fs::path log = drive(d) / "WMERAKOND" / "SETUP.LOG";
      if (!fs::exists(log)) continue;
      const Bytes bytes = read_bytes(log);
      r.setup_log.assign(bytes.begin(), bytes.end());
      r.setup_log_place = std::string(1, d);
      fs::remove(log);
    }
    if (const fs::path log = temp / "MERAKON-SETUP.LOG"; fs::exists(log)) {
      const Bytes bytes = read_bytes(log);
      r.setup_log.assign(bytes.begin(), bytes.end());
      r.setup_log_place = "temp";
    }
  }
  // Every file on the drives is one that the log names as written, and the log names no other.
  void expect_log_names_every_file(const SimResult& r, char target) const {
    // Files on C and on the target, as "D/PATH" keys; folder entries are skipped.
    std::set<std::string> landed;
    for (char d : {'C', target})
      for (const auto& [path, bytes] : tree(drive(d)))
        if (!path.ends_with("/")) landed.insert(std::string(1, d) + "/" + path);
    const std::vector<std::string> named = files_in_log(r.setup_log, target);
    // Compared as sets, so order and repeats in the log do not matter here.
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), landed) << r.setup_log;
  }
  // The windows and message boxes of the transcript, as the setup log names them.
  static std::vector<std::string> windows_and_boxes(const SimResult& r) {
    // Message boxes are compared without their text, as the bare word "msgbox".
    std::vector<std::string> out;
    for (const std::string& s : r.seen()) {
      if (s.starts_with("window ")) out.push_back(s);
      if (s.starts_with("msgbox ")) out.push_back("msgbox");
    }
    return out;
  }

  test::TempDir tmp;

 private:
  // Counts runs so that each gets fresh temp and run folders.
  int runs_ = 0;
};

// ---- the successful paths -----------------------------------------------------------------------

TEST_F(SetupRun, FreshInstallationOnDRestoresTheInitialSetCopiedToC) {
  const DataSet initial = sample_data_set("3.2");
  make_medium(initial);
  // The typed "dx" is shown upper case as "DX", and the installation still lands on D.
  const SimResult r = run("Tsetupfrm type Edit1 dx\nTsetupfrm click k_ok\n");

  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.seen(), (std::vector<std::string>{"window Tsetupfrm", "window Tdatensicherfrm",
                                                "window Tinfofrm", "window Tinfofrm",
                                                "window Tendebildfrm", "end 0 exit"}));
  EXPECT_EQ(r.texts("Tsetupfrm", "Edit1"), std::vector<std::string>{"DX"});
  const auto infos = r.windows("Tinfofrm");
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].control_text("Label1"), "Eingelesen wurde die Sicherung 0 von Laufwerk C.");
  EXPECT_EQ(infos[1].control_text("Label1"), installed);
  const auto status = r.texts("Tsetupfrm", "Label5");
  ASSERT_GE(status.size(), 3u);
  EXPECT_EQ(status.front(), "\\WMERAKOND\\TDB\\text.txt wird kopiert");
  EXPECT_EQ(status.back(), "Sie finden die Programme im Ordner \\WMERAKOND auf Laufwerk D");

  // D holds the program files, the restored initial set and the counter file; C holds only the
  // copy of the initial set.
  EXPECT_EQ(tree(drive('D')), merged(merged(program_tree(), data_tree(initial)), counter_file()));
  EXPECT_EQ(tree(drive('C')), initial_set_on_c());

  EXPECT_EQ(r.setup_log_place, "D");
  expect_log_names_every_file(r, 'D');
  // First the package's files in the package's order, then the manuals.
  const std::vector<std::string> named = files_in_log(r.setup_log, 'D');
  ASSERT_GE(named.size(), program_files().size());
  for (std::size_t i = 0; i < program_files().size(); ++i) {
    std::string p = "D" + program_files()[i].target;
    for (char& c : p)
      if (c == '\\') c = '/';
    EXPECT_EQ(named[i], key(p));
  }
  // The manuals follow the package files, the first one in manuals() order coming first.
  EXPECT_EQ(named[program_files().size()], "D/WMERAKOND/MERAKON-HANDBUCH.PDF");
}

TEST_F(SetupRun, FreshInstallationWithData31ConvertsThePlanFilesAndTheVersionOnly) {
  const DataSet initial = sample_data_set("3.1");
  make_medium(initial);
  const SimResult r = run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");

  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.seen(),
            (std::vector<std::string>{"window Tsetupfrm", "window Tdatensicherfrm",
                                      "window Tinfofrm", "window Tumsetzroutfrm", "window Tinfofrm",
                                      "window Tendebildfrm", "end 0 exit"}));
  // The expected conversion: only the version and the two plan files change.
  DataSet converted = initial;
  converted["STAMM.DAT"] = with_version(initial.at("STAMM.DAT"), "3.2");
  converted["PLANEIN.DAT"] = blank_plan_records(2);
  converted["PLANAUS.DAT"] = blank_plan_records(3);
  const Tree d = tree(drive('D'));
  EXPECT_EQ(d, merged(merged(program_tree(), data_tree(converted)), counter_file()));
  // "3.1" becomes "3.2": of the version field (171..174) only the last character changes.
  EXPECT_EQ(differences(initial.at("STAMM.DAT"), d.at("WMERAKOND/BUCH/STAMM.DAT")),
            std::vector<std::size_t>{174});
  expect_log_names_every_file(r, 'D');
}

struct UpdateCase {
  const char* version;
  bool conversion_shown;
  const char* version_after;  // nullptr: the data stay as they were
  bool succeeds;
};

class UpdateRun : public SetupRun, public ::testing::WithParamInterface<UpdateCase> {};

// An installation found on D is proposed; its data decide on the conversion and are never restored.
TEST_P(UpdateRun, DataOfTheInstalledVersionDecideOnTheConversion) {
  const UpdateCase c = GetParam();
  make_medium();
  const DataSet data = sample_data_set(c.version);
  make_installation('D', data);
  const SimResult r = run("");  // Edit1 proposes D; Enter presses OK

  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_FALSE(r.windows("Tsetupfrm").empty());
  EXPECT_EQ(r.windows("Tsetupfrm")[0].control_text("Edit1"), "D");
  // An update never opens the restore window.
  EXPECT_TRUE(r.windows("Tdatensicherfrm").empty()) << "an update restores nothing";
  EXPECT_EQ(r.windows("Tumsetzroutfrm").size(), c.conversion_shown ? 1u : 0u);
  if (c.succeeds) {
    EXPECT_EQ(r.message_boxes(), std::vector<std::string>{});
    ASSERT_EQ(r.windows("Tinfofrm").size(), 1u);
    EXPECT_EQ(r.windows("Tinfofrm")[0].control_text("Label1"), installed);
  } else {
    // Data of 3.0 are refused: first the note about the missing update, then the abort.
    EXPECT_EQ(r.message_boxes(),
              (std::vector<std::string>{"UPDATE auf Version 3.1 fehlt, bitte zuerst einspielen",
                                        aborted}));
  }
  // With version_after set, the version becomes "3.2" over the old characters, and the plan files
  // are blanked with 2 and 3 records.
  DataSet after = data;
  if (c.version_after) {
    // A longer old version keeps its further characters behind the new length.
    after["STAMM.DAT"] = with_version(data.at("STAMM.DAT"), c.version_after);
    after["PLANEIN.DAT"] = blank_plan_records(2);
    after["PLANAUS.DAT"] = blank_plan_records(3);
  }
  EXPECT_EQ(tree(drive('D')), merged(program_tree(), data_tree(after)));
  // The initial set goes to C even on an update.
  EXPECT_EQ(tree(drive('C')), initial_set_on_c()) << "the initial set is copied all the same";
}

// 3.2 and 3.3 stay as they are, 3.10 is converted to 3.2, and 3.0 stops the run.
INSTANTIATE_TEST_SUITE_P(Versions, UpdateRun,
                         ::testing::Values(UpdateCase{"3.2", false, nullptr, true},
                                           UpdateCase{"3.3", false, nullptr, true},
                                           UpdateCase{"3.10", true, "3.2", true},
                                           UpdateCase{"3.0", true, nullptr, false}),
                         [](const auto& p) {
                           // gtest test names allow only letters, digits and '_': "3.10" becomes
                           // "v3_10".
                           std::string name = p.param.version;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return "v" + name;
                         });

TEST_F(SetupRun, ExactlyTwelveMillionFreeBytesAreEnough) {
  make_medium();
  // Exactly 12000000 free bytes are accepted; one byte fewer is refused in
  // TooLittleFreeSpaceIsReportedBeforeAnythingIsWritten.
  const SimResult r =
      run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n", {"--free", "D=12000000"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.message_boxes(), std::vector<std::string>{});
  ASSERT_FALSE(r.windows("Tinfofrm").empty());
  EXPECT_EQ(r.windows("Tinfofrm").back().control_text("Label1"), installed);
}

TEST_F(SetupRun, SourceFolderBelowTheRootWorksAsWell) {
  const fs::path sub = medium() / "MEDIUM";
  make_medium();
  fs::create_directories(sub);
  // Only the regular files are moved into MEDIUM, and the run starts there.
  for (const auto& entry : fs::directory_iterator(medium()))
    if (entry.is_regular_file()) fs::rename(entry.path(), sub / entry.path().filename());
  const SimResult r =
      run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n", {"--cwd", "E:\\MEDIUM"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.windows("Tinfofrm").back().control_text("Label1"), installed);
  EXPECT_EQ(tree(drive('D')).count("WMERAKOND/MERAKON-HANDBUCH.PDF"), 1u);
}

// A setup folder of any length: the manuals and the initial set are copied from it whole.
TEST_F(SetupRun, ALongSourceFolderInstallsEveryManualAndTheInitialSet) {
  // A folder name far beyond the length of a short field.
  const std::string folder =
      "Installation von MERAKON fuer den Verein, Ausgabe 2026, zweite Lieferung im Dezember";
  const fs::path sub = medium() / folder;
  const DataSet initial = sample_data_set("3.2");
  make_medium(initial);
  fs::create_directories(sub);
  for (const auto& entry : fs::directory_iterator(medium()))
    if (entry.is_regular_file()) fs::rename(entry.path(), sub / entry.path().filename());
  const SimResult r =
      run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n", {"--cwd", "E:\\" + folder});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.windows("Tinfofrm").back().control_text("Label1"), installed);
  EXPECT_EQ(tree(drive('D')), merged(merged(program_tree(), data_tree(initial)), counter_file()));
  EXPECT_EQ(tree(drive('C')),
            (Tree{{"WSICH-MERAKOND/MKN00000.W01", read_bytes(sub / "MKN00000.W01")},
                  {"WSICH-MERAKOND/MKN00000.001", read_bytes(sub / "MKN00000.001")}}));
}

// Started from the installation folder itself, each manual is its own copy's target: it stays.
TEST_F(SetupRun, ASetupStartedFromTheInstallationFolderKeepsItsManuals) {
  make_medium();
  const fs::path folder = drive('D') / "WMERAKOND";
  fs::create_directories(folder);
  // Copies every entry of the medium into D:\WMERAKOND, so each manual's source and target are the
  // same file.
  for (const auto& entry : fs::directory_iterator(medium()))
    fs::copy_file(entry.path(), folder / entry.path().filename());
  // The lower-case folder in --cwd still finds the installation folder.
  const SimResult r = run("Tsetupfrm click k_ok\n", {"--cwd", "D:\\wmerakond"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.windows("Tinfofrm").back().control_text("Label1"), installed);
  for (const auto& [name, bytes] : manuals()) EXPECT_EQ(read_bytes(folder / name), bytes) << name;
}

// What lies in the target tree where a file belongs but is none (a pipe) is never waited for:
// the installation reports it as the file it could not write.
struct NotAFile {
  const char* name;
  const char* path;  // below drive D
  std::string message;
};

// gtest prints the parameter as its name alone.
void PrintTo(const NotAFile& n, std::ostream* os) { *os << n.name; }

class NotAFileRun : public SetupRun, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(NotAFileRun, StopsTheInstallationWithoutWaiting) {
  make_medium();
  // A named pipe is created where a package file belongs; it must still be a pipe afterwards,
  // neither opened for waiting nor replaced.
  fs::create_directories((drive('D') / GetParam().path).parent_path());
  ASSERT_EQ(::mkfifo((drive('D') / GetParam().path).c_str(), 0666), 0);
  const SimResult r = run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.message_boxes(), (std::vector<std::string>{GetParam().message, aborted}));
  EXPECT_TRUE(fs::is_fifo(drive('D') / GetParam().path));
}

// Both cases end with step 6 and code 5 on the entry that is a pipe.
INSTANTIATE_TEST_SUITE_P(
    Pipes, NotAFileRun,
    ::testing::Values(
        NotAFile{"Catalog", "WMERAKOND/TDB/text.txt",
                 "Probleme bei der Installation;Fehler :6/5\\WMERAKOND\\TDB\\text.txt Bitte "
                 "wenden Sie sich an TELUMA"},
        NotAFile{"Program", "WMERAKOND/MERAKON.EXE",
                 "Probleme bei der Installation;Fehler :6/5\\WMERAKOND\\MERAKON.EXE Bitte "
                 "wenden Sie sich an TELUMA"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the ways out before anything is written ----------------------------------------------------

struct RefusedDrive {
  const char* name;
  const char* script;
};

class RefusedDriveRun : public SetupRun, public ::testing::WithParamInterface<RefusedDrive> {};

TEST_P(RefusedDriveRun, ShowsTheInvalidDriveTextThenTheAbortAndTheEndScreen) {
  make_medium();
  const SimResult r = run(GetParam().script);
  // Each refused letter gives the same sequence: invalid drive, abort, end screen. Nothing reaches
  // C or D.
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.seen(),
            (std::vector<std::string>{"window Tsetupfrm", "msgbox " + invalid_drive,
                                      "msgbox " + aborted, "window Tendebildfrm", "end 0 exit"}));
  EXPECT_EQ(tree(drive('D')), Tree{});
  EXPECT_EQ(tree(drive('C')), Tree{});
  EXPECT_EQ(r.setup_log_place, "temp") << "the run never reached a target drive";
}

// Empty input, A, B, a digit, an umlaut (typed as UTF-8 and confirmed with Enter), and Q, which no
// --drive option maps.
INSTANTIATE_TEST_SUITE_P(
    Letters, RefusedDriveRun,
    ::testing::Values(RefusedDrive{"empty", "Tsetupfrm type Edit1\nTsetupfrm click k_ok\n"},
                      RefusedDrive{"A", "Tsetupfrm type Edit1 a\nTsetupfrm click k_ok\n"},
                      RefusedDrive{"B", "Tsetupfrm type Edit1 B\nTsetupfrm click k_ok\n"},
                      RefusedDrive{"digit", "Tsetupfrm type Edit1 1\nTsetupfrm click k_ok\n"},
                      RefusedDrive{"umlaut",
                                   "Tsetupfrm type Edit1 \xC3\x84\nTsetupfrm key Enter\n"},
                      RefusedDrive{"absent_Q", "Tsetupfrm type Edit1 Q\nTsetupfrm click k_ok\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Nothing is written to a drive refused for lack of space, also where it holds an installation
// (whose folder would take the setup log): the run's log goes to the temporary folder.
TEST_F(SetupRun, TooLittleFreeSpaceIsReportedBeforeAnythingIsWritten) {
  make_medium();
  for (const bool with_installation : {false, true}) {
    SCOPED_TRACE(with_installation ? "an installation on D" : "an empty D");
    if (with_installation) make_installation('D', sample_data_set("3.2"));
    // Taken after the optional installation, so the check shows the refused run added nothing, not
    // even a log.
    const Tree before = tree(drive('D'));
    const SimResult r =
        run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n", {"--free", "D=11999999"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.seen(),
              (std::vector<std::string>{
                  "window Tsetupfrm",
                  "msgbox Auf dem Laufwerk ist nicht gen\xC3\xBCgend Speicherplatz frei. MERAKON "
                  "ben\xC3\xB6tigt mind. 12 MB",
                  "msgbox " + aborted, "window Tendebildfrm", "end 0 exit"}));
    EXPECT_EQ(r.setup_log_place, "temp");
    EXPECT_EQ(tree(drive('D')), before);
  }
}

TEST_F(SetupRun, AbbrechenEndsTheProgramWithoutTouchingAnyDrive) {
  make_medium();
  // Both the Escape key and the Cancel button close the main window at once, with "end 0 closed".
  for (const char* script : {"Tsetupfrm key Escape\n", "Tsetupfrm click k_esc\n"}) {
    const SimResult r = run(script);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.seen(), (std::vector<std::string>{"window Tsetupfrm", "end 0 closed"})) << script;
  }
  EXPECT_EQ(tree(drive('D')), Tree{});
  EXPECT_EQ(tree(drive('C')), Tree{});
}

class GuardRun : public SetupRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(GuardRun, ARunningProgramOfTheFamilyStopsTheSetupBeforeAnyWindow) {
  make_medium();
  const std::string name = GetParam();
  // A mutex named after a program of the family is held during the whole run.
  const SimResult r = run("", {"--mutex", name + ".EXE"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.seen(),
            (std::vector<std::string>{"msgbox " + name + " l\xC3\xA4uft bereits!", "end 0 guard"}));
  EXPECT_EQ(tree(drive('D')), Tree{});
}

INSTANTIATE_TEST_SUITE_P(Names, GuardRun, ::testing::Values("MERAKON", "MKONTOOL", "MKONPP"));

// ---- the chooser
// ---------------------------------------------------------------------------------

TEST_F(SetupRun, InstallationsOnDAndFAreOfferedInTheChooserAndTheChoiceIsUpdated) {
  make_medium();
  fs::create_directories(drive('F'));
  const DataSet data = sample_data_set("3.2");
  make_installation('D', data);
  make_installation('F', data);
  // Index 1 chooses F; then the chooser is closed and the main window's OK is pressed.
  const SimResult r =
      run("Tsetupzeiglwsfrm choose RadioGroup1 1\nTsetupzeiglwsfrm click button_ok\n"
          "Tsetupfrm click k_ok\n");

  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_GE(r.transcript.size(), 2u);
  const TranscriptLine& chooser = r.transcript[0];
  EXPECT_EQ(chooser.field("form"), "Tsetupzeiglwsfrm")
      << "the chooser comes before the main window";
  // The JSON is matched as raw text: two padded drive items and no item selected yet.
  EXPECT_NE(chooser.json.find(R"("items":["D   ","F   "],"index":-1)"), std::string::npos)
      << chooser.json;
  EXPECT_NE(chooser.json.find(R"("button_ok":{"text":"&Schlie)"), std::string::npos);
  EXPECT_NE(chooser.json.find(R"("visible":true,"enabled":false})"), std::string::npos);
  ASSERT_EQ(r.windows("Tsetupfrm").size(), 1u);
  EXPECT_EQ(r.windows("Tsetupfrm")[0].control_text("Edit1"), "F");
  EXPECT_EQ(r.texts("Tsetupfrm", "Label5").back(),
            "Sie finden die Programme im Ordner \\WMERAKOND auf Laufwerk F");
  EXPECT_EQ(tree(drive('F')), merged(program_tree(), data_tree(data)));
  // The installation not chosen is left as it was.
  EXPECT_EQ(tree(drive('D')), data_tree(data)) << "the other installation stays as it was";
}

// ---- failures during the installation
// ------------------------------------------------------------

TEST_F(SetupRun, MissingPackageDataFileStopsAtStepOneWithCodeTwo) {
  make_medium();
  // Without the package's data file, the run stops at step 1 with code 2, after only the folder
  // tree has been made.
  fs::remove(medium() / "d_meraD.dat");
  const SimResult r = run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.seen(), (std::vector<std::string>{
                          "window Tsetupfrm",
                          "msgbox Probleme bei der Installation;Fehler :1/2 Bitte wenden Sie "
                          "sich an TELUMA",
                          "msgbox " + aborted, "window Tendebildfrm", "end 0 exit"}));
  EXPECT_EQ(tree(drive('D')), (Tree{{"WMERAKOND/BUCH/", {}},
                                    {"WMERAKOND/TDB/", {}},
                                    {"WMERAKOND/EXPORT/", {}},
                                    {"WMERAKOND/BILDER/", {}},
                                    {"WMERAKOND/SPOOL/", {}}}))
      << "only the folder tree exists";
}

TEST_F(SetupRun, APdfInUseIsSkippedAndTheFilesAfterItGetTheirOwnContents) {
  make_medium();
  const DataSet data = sample_data_set("3.2");
  make_installation('D', data);
  const Bytes old_pdf = bytes_of("%PDF-1.4 Kurzanleitung, alte Ausgabe");
  write_bytes(drive('D') / "WMERAKOND" / "Kurzanleitung.pdf", old_pdf);
  // The empty script relies on the proposed drive D and Enter.
  const SimResult r = run("", {"--locked", "D:\\WMERAKOND\\KURZANLEITUNG.PDF"});

  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.message_boxes(), std::vector<std::string>{});
  EXPECT_EQ(r.windows("Tinfofrm").back().control_text("Label1"), installed);
  Tree expected = merged(program_tree(), data_tree(data));
  // The locked manual keeps its old bytes, and every other file is installed.
  expected["WMERAKOND/KURZANLEITUNG.PDF"] = old_pdf;
  EXPECT_EQ(tree(drive('D')), expected);
}

TEST_F(SetupRun, AProgramFileInUseStopsAtStepSixWithCode32) {
  make_medium();
  const SimResult r = run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n",
                          {"--locked", "D:\\WMERAKOND\\MKONTOOL.EXE"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.message_boxes(),
            (std::vector<std::string>{"Probleme bei der Installation;Fehler :6/32"
                                      "\\WMERAKOND\\MKONTOOL.EXE Bitte wenden Sie sich an TELUMA",
                                      aborted}));
  // All or nothing: the files before the one in use are taken back, no work file stays.
  const Tree d = tree(drive('D'));
  // Only folder entries may remain on D.
  for (const auto& [path, bytes] : d) EXPECT_EQ(path.back(), '/') << path << " stayed";
  EXPECT_EQ(d.count("WMERAKOND/MERAKON.EXE"), 0u);
  EXPECT_NE(r.setup_log.find("  Fehler: Installation, Schritt 6, E/A-Code 32 (Datei wird von "
                             "einem anderen Programm benutzt): D:\\WMERAKOND\\MKONTOOL.EXE\r\n"),
            std::string::npos)
      << r.setup_log;
  expect_log_names_every_file(r, 'D');
}

// The first entry that fails is the one reported, at its own turn, as if the files were written
// in place: a file in use stops the run there, and the entries after it are never reached, not
// even one in a folder that does not exist.
TEST_F(SetupRun, AFileInUseStopsTheRunAtItsOwnEntry) {
  // A package whose third entry lies in a folder that D lacks; the run must stop at the locked
  // A.TXT before reaching it.
  write_package(medium(), {{"\\WMERAKOND\\TDB\\text.txt", medium_catalog()},
                           {"\\WMERAKOND\\A.TXT", bytes_of("neu A")},
                           {"\\WMERAKOND\\FEHLT\\B.TXT", bytes_of("neu B")},
                           {"\\WMERAKOND\\C.TXT", bytes_of("neu C")}});
  make_installation('D', sample_data_set("3.2"));
  write_bytes(drive('D') / "WMERAKOND" / "A.TXT", bytes_of("alt A"));
  const SimResult r = run("", {"--locked", "D:\\WMERAKOND\\A.TXT"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.message_boxes(),
            (std::vector<std::string>{"Probleme bei der Installation;Fehler :6/32"
                                      "\\WMERAKOND\\A.TXT Bitte wenden Sie sich an TELUMA",
                                      aborted}));
  const std::vector<std::string> status = r.texts("Tsetupfrm", "Label5");
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), "\\WMERAKOND\\A.TXT wird kopiert") << "no later entry began";
  std::vector<std::string> files;
  for (const auto& [path, bytes] : tree(drive('D') / "WMERAKOND"))
    if (!path.ends_with("/") && !path.starts_with("BUCH/")) files.push_back(path);
  EXPECT_EQ(files, std::vector<std::string>{"A.TXT"}) << "the old file alone, no work file";
  EXPECT_EQ(read_bytes(drive('D') / "WMERAKOND" / "A.TXT"), bytes_of("alt A"));
}

TEST_F(SetupRun, AFailedRestoreEndsWithTheAbort) {
  const DataSet initial = sample_data_set("3.2");
  make_medium(initial);
  Bytes blocks = read_bytes(medium() / "MKN00000.001");
  // After this cut the restore fails, and no data file may reach BUCH.
  blocks.resize(blocks.size() / 2);  // the set's data end in the middle
  write_bytes(medium() / "MKN00000.001", blocks);
  const SimResult r = run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");

  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.seen(), (std::vector<std::string>{"window Tsetupfrm", "window Tdatensicherfrm",
                                                "window Tinfofrm", "msgbox " + aborted,
                                                "window Tendebildfrm", "end 0 exit"}));
  EXPECT_EQ(r.windows("Tinfofrm")[0].control_text("Label1"),
            "Die R\xC3\xBC"
            "cksicherung ist misslungen.");
  EXPECT_EQ(tree(drive('D')).count("WMERAKOND/BUCH/STAMM.DAT"), 0u);
  EXPECT_NE(r.setup_log.find("  Fehler: R\xC3\xBC" "cksicherung, keine Datei ersetzt, E/A-Code "),
            std::string::npos)
      << r.setup_log;
}

// A file error that no module handles ends the program at once, without the end screen, and is
// the one way out whose exit status is not 0. (Two sets on C open the table browser, whose rows
// file another program holds here.)
TEST_F(SetupRun, AFatalFileErrorEndsWithoutTheEndScreen) {
  make_medium();
  // A second set on C, so that two sets lead to the table browser, whose rows file bbb1 is locked.
  write_backup_set(drive('C') / "WSICH-MERAKOND", 1, sample_data_set("3.2"));
  const SimResult r =
      run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n", {"--locked", "D:\\WMERAKOND\\bbb1"});
  // The only way out tested here whose status is 1; the end screen never appears.
  EXPECT_EQ(r.status, 1) << r.errors;
  ASSERT_NE(r.end(), nullptr);
  EXPECT_EQ(r.seen().back(), "end 1 fatal");
  EXPECT_TRUE(r.windows("Tendebildfrm").empty());
  EXPECT_EQ(tree(drive('D')).count("WMERAKOND/BUCH/STAMM.DAT"), 0u);
  EXPECT_NE(r.setup_log.find("  Fehler: Dateifehler, Schritt "), std::string::npos) << r.setup_log;
  EXPECT_NE(r.setup_log.find(", Exit-Code 1)\r\n"), std::string::npos) << r.setup_log;
}

// ---- the runner's own contract
// -------------------------------------------------------------------

TEST_F(SetupRun, AScriptThatDoesNotFitEndsWithStatus125NamingLineAndWindow) {
  make_medium();
  const SimResult r = run("# a comment\n\nTfragefrm click button_ja\n");
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.errors.find("script line 3"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("Tsetupfrm"), std::string::npos) << r.errors;
  // The only newline in errors is its last character, so the message is a single line.
  EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << "one line";
  EXPECT_EQ(tree(drive('D')), Tree{});
}

// A scenario that expected more windows than the program showed must not pass.
TEST_F(SetupRun, ScriptLinesLeftWhenTheProgramEndsEndWithStatus125) {
  make_medium();
  // The two lines after Escape are never used, so the run must not pass.
  const SimResult r = run("Tsetupfrm key Escape\n# after the end\nmsgbox ok\n");
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.seen(), (std::vector<std::string>{"window Tsetupfrm", "end 0 closed"}));
  EXPECT_EQ(r.errors,
            "merakon-setup-sim: script line 3 \"msgbox ok\": not used, the program ended before "
            "a window took it\n");
}

// A medium without an initial set and a fresh target: the restore finds no set on C and asks
// again and again (I 9910, F 9910: Nein looks again). The run ends, with 124.
TEST_F(SetupRun, ARunWithoutEndStopsWithStatus124NamingTheWindow) {
  // Without an initial set, the restore keeps asking. The runner stops after 10000 windows, and
  // the transcript stays bounded.
  make_medium(sample_data_set("3.2"), false);
  const SimResult r = run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(r.errors,
            "merakon-setup-sim: no end in sight: more than 10000 windows shown (the last: "
            "Tinfofrm)\n");
  EXPECT_EQ(r.end(), nullptr);
  EXPECT_LE(r.transcript.size(), 40'000u);
}

// A transcript cut short is no record of the run: the runner says so and ends with 70, whatever
// the program's own status was.
TEST_F(SetupRun, ATranscriptThatCannotBeWrittenWholeEndsWithStatus70) {
  const std::string sim = sim_program();
  const std::string errors = (tmp / "errors.txt").string();
  // The shell turns the doubled backslash into one, so the sim sees "C:\".
  const std::string drives = " --drive C=" + drive('C').string() + " --cwd C:\\\\";
  // Writing to /dev/full fails, and ">&-" closes stdout. All three must end with 70.
  for (const std::string& output : {std::string(" --transcript /dev/full"),
                                    std::string(" >/dev/full"), std::string(" >&-")}) {
    // std::system returns a wait status, which is decoded with WIFEXITED and WEXITSTATUS.
    const int status = std::system((sim + drives + " --script /dev/null" + output + " 2>" +
                                    errors).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 70) << output;
    const Bytes said = read_bytes(errors);
    EXPECT_EQ(std::string(said.begin(), said.end()),
              "merakon-setup-sim: the transcript could not be written whole\n")
        << output;
  }
}

TEST_F(SetupRun, BadOptionsEndWithStatus64AndTheUsage) {
  // A drive without a folder, a free size that is not a number, a bad work area, an unknown
  // option, a --cwd on an unmapped drive, and a --hidden path that does not exist.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--drive", "D"},
                                              {"--free", "D=many"},
                                              {"--work-area", "wide"},
                                              {"--frobnicate"},
                                              {"--cwd", "Q:\\"},
                                              {"--hidden", "E:\\nothing-here"}}) {
    // Every bad case reuses one run folder; each must still end with 64 and print the usage.
    const SimResult r = run_sim(tmp / "bad", bad, "");
    EXPECT_EQ(r.status, 64) << bad[0];
    EXPECT_NE(r.errors.find("usage: merakon-setup-sim"), std::string::npos) << bad[0];
  }
}

}  // namespace
}  // namespace mk::it
