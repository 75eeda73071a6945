// The installation of the program files from the package, the copying of the manuals and of the
// initial data set, and copy_file.
#include "package/extract.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "crypto/sha256.h"
#include "files/typed_file.h"
#include "formats/checksum_list.h"
#include "formats/package_format.h"
#include "packed_files.h"
#include "platform/fault/fault_platform.h"
#include "platform/io_codes.h"
#include "program_fixture.h"
#include "runtime/messages.h"
#include "runtime/shared_state.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

ByteVector pattern(std::size_t size, std::uint8_t seed) {
  ByteVector b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return b;
}

ByteVector joined(const std::vector<ByteVector>& parts) {
  ByteVector all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

using test::pack;
using test::PackedFile;
using Medium = test::PackedFiles;

// Where a block's 2-byte length lies in the data file (entry and block counted from 0).
std::size_t block_offset(const std::vector<PackedFile>& files, std::size_t entry,
                         std::size_t block) {
  std::size_t at = 0;
  for (std::size_t i = 0; i <= entry; ++i)
    for (std::size_t b = 0; b < (i < entry ? files[i].blocks.size() : block); ++b)
      at += 2 + files[i].blocks[b].size();
  return at;
}

const std::string catalog_name = "\\WMERAKOND\\TDB\\text.txt";
const std::string program_name = "\\WMERAKOND\\MERAKON.EXE";
const std::string empty_file_name = "\\WMERAKOND\\BUCH\\leer.dat";
const std::string pdf_name = "\\WMERAKOND\\Hinweise.pdf";
const std::string help_name = "\\WMERAKOND\\TDB\\hilfe.txt";

std::string error_message(const std::string& step_and_code, const std::string& name = "") {
  return "msgbox Probleme bei der Installation;Fehler :" + step_and_code + name +
         " Bitte wenden Sie sich an TELUMA";
}

// Every file below a host folder with its bytes.
std::map<std::string, ByteVector> tree_of(const fs::path& root) {
  std::map<std::string, ByteVector> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string key = fs::relative(e.path(), root).generic_string();
    tree[key] = e.is_regular_file() ? test::read_file_bytes(e.path()) : ByteVector{};
  }
  return tree;
}

// The line that shows what extract_package writes to.
struct StatusForm : ui::Form {
  StatusForm() : ui::Form("Tsetupfrm") {}
  ui::Label Label5{*this, "Label5"};
};

class ExtractTest : public test::ProgramFixture {
 public:
  using test::ProgramFixture::host;
  using test::ProgramFixture::host_path;

  ExtractTest() : inner_(&platform()), fault(*inner_) {
    set_platform(&fault);
    fs::create_directories(host_path('E', "MEDIUM"));
    host.map_drive('E', host_path('E'));
    shared().source_dir = "E:\\MEDIUM\\";
    make_tree('C');
    host.set_free_bytes('C', 1'000'000'000);
    host.set_free_bytes('D', 1'000'000'000);
    files = {
        {catalog_name, {{catalog.begin(), catalog.begin() + 500}, {catalog.begin() + 500, catalog.end()}}},
        {"", {}},
        {program_name, {pattern(package_block_limit, 1), {}, pattern(1000, 2)}},
        {empty_file_name, {}},
        {pdf_name, {pattern(300, 3), pattern(40, 4)}},
        {help_name, {pattern(77, 5)}},
    };
  }
  ~ExtractTest() override { set_platform(inner_); }

  // The folders the installation sequence creates before the extraction.
  void make_tree(char drive) {
    for (const char* sub : {"BUCH", "TDB", "EXPORT", "BILDER", "SPOOL"})
      fs::create_directories(host_path(drive, std::string("WMERAKOND/") + sub));
  }
  void put_medium(const Medium& m) {
    test::write_file_bytes(host_path('E', "MEDIUM/d_meraD.000"), m.directory_file);
    test::write_file_bytes(host_path('E', "MEDIUM/d_meraD.dat"), m.data_file);
  }
  // An installation of older files on drive C, and a file of the user's beside them.
  void put_old_installation() {
    for (const auto& f : files)
      if (!f.name.empty())
        test::write_file_bytes(host_path('C', to_host(f.name)), test::bytes_of("alt " + f.name));
    test::write_file_bytes(host_path('C', "WMERAKOND/alt.dat"), test::bytes_of("bleibt"));
  }
  void put_manuals_and_initial_set() {
    std::uint8_t seed = 10;
    for (const char* name : {"MERAKON-Handbuch.pdf", "Informationen zu MERAKON-Demo.pdf",
                             "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf",
                             "Struktur des Kontenrahmens.pdf"})
      test::write_file_bytes(host_path('E', std::string("MEDIUM/") + name), pattern(5000, seed++));
    test::write_file_bytes(host_path('E', "MEDIUM/MKN00000.W01"), pattern(2408, 30));
    test::write_file_bytes(host_path('E', "MEDIUM/MKN00000.001"), pattern(9000, 31));
  }
  // SHA256SUMS over every file of the medium folder (but `left_out`), as merakon-kit writes it.
  void put_checksums(const std::string& left_out = {}) {
    ChecksumList list;
    for (const auto& e : fs::directory_iterator(host_path('E', "MEDIUM")))
      if (e.path().filename() != left_out && e.path().filename() != "SHA256SUMS")
        list.entries.push_back({sha256_of(test::read_file_bytes(e.path())),
                                e.path().filename().string()});
    const auto text = encode_checksum_list(list);
    ASSERT_TRUE(text) << text.error().message;
    test::write_file_bytes(host_path('E', "MEDIUM/SHA256SUMS"), test::bytes_of(text.value()));
  }
  static std::string to_host(std::string path) {
    for (char& c : path)
      if (c == '\\') c = '/';
    return path.substr(1);
  }
  void run() {
    StatusForm form;
    outcome = extract_package(form.Label5);
    status_line = form.Label5.text();
  }
  // The run failed with `message` as its only event, and its outcome names the same step, code
  // and entry.
  void expect_failure_shown(const std::string& message) {
    EXPECT_EQ(events(), std::vector<std::string>{message});
    EXPECT_FALSE(outcome.ok);
    ASSERT_TRUE(outcome.step.has_value());
    EXPECT_EQ("msgbox " + installation_error_text(*outcome.step, outcome.code, outcome.entry),
              message);
  }
  // The file's bytes on the host folder of the drive; a Windows path below the drive's root.
  ByteVector on(char drive, std::string path) const {
    for (char& c : path)
      if (c == '\\') c = '/';
    return test::read_file_bytes(host_path(drive, path.substr(1)));
  }
  bool exists_on(char drive, std::string path) const {
    for (char& c : path)
      if (c == '\\') c = '/';
    return fs::exists(host_path(drive, path.substr(1)));
  }
  ByteVector content_of(const std::string& name) const {
    for (const auto& f : files)
      if (f.name == name) return joined(f.blocks);
    return {};
  }

  Platform* inner_;
  FaultPlatform fault;
  ByteVector catalog = test::catalog_bytes(test::full_catalog());
  std::vector<PackedFile> files;
  std::string status_line;
  ExtractOutcome outcome;
};

TEST_F(ExtractTest, APackageIsInstalledByteForByteAndStartsTheEnvironment) {
  put_medium(pack(files));
  run();
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(events().empty()) << events().front();
  for (const auto& name : {catalog_name, program_name, empty_file_name, pdf_name, help_name})
    EXPECT_EQ(on('C', name), content_of(name)) << name;
  EXPECT_EQ(on('C', catalog_name), catalog);
  EXPECT_TRUE(exists_on('C', empty_file_name));
  EXPECT_EQ(status_line, "Alle Programmdateien erfolgreich kopiert");
  EXPECT_EQ(shared().program_drive.view(), "C:");
  EXPECT_EQ(caption_text(9609), "Meldung") << "the catalog is loaded";
  EXPECT_FALSE(exists_on('C', "\\WSICH-MERAKOND")) << "no initial data set on the medium";
  EXPECT_EQ(ui::application().cursor(), ui::Cursor::arrow);
  EXPECT_EQ(file_mode(), FileMode::read_only) << "existing files stay opened read-only";
}

TEST_F(ExtractTest, ShortReadsOfTheMediumChangeNothing) {
  put_medium(pack(files));
  fault.short_reads("E:\\MEDIUM\\d_meraD.dat", 7);
  run();
  EXPECT_TRUE(outcome.ok);
  for (const auto& name : {catalog_name, program_name, pdf_name, help_name})
    EXPECT_EQ(on('C', name), content_of(name)) << name;
}

TEST_F(ExtractTest, APdfInUseKeepsItsOldVersionAndTheNextEntryGetsItsOwnBlocks) {
  put_medium(pack(files));
  test::write_file_bytes(host_path('C', "WMERAKOND/Hinweise.pdf"), test::bytes_of("alt"));
  ASSERT_EQ(host.lock_file("C:" + pdf_name), 0);
  run();
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(events().empty()) << events().front();
  EXPECT_EQ(on('C', pdf_name), test::bytes_of("alt"));
  EXPECT_EQ(on('C', help_name), content_of(help_name));
}

TEST_F(ExtractTest, AFailingEnvironmentStartEndsTheExtractionWithItsOwnMessageOnly) {
  put_medium(pack(files));
  host.set_free_bytes('C', 11'999'999);
  run();
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(outcome.step.has_value()) << "no step of the extraction failed";
  EXPECT_EQ(status_line, catalog_name + " wird kopiert");
  EXPECT_TRUE(events_starting("msgbox").empty());
  ASSERT_FALSE(windows().empty());
  EXPECT_EQ(windows().front().form, "Tinfofrm") << "message I 9601";
  EXPECT_FALSE(exists_on('C', program_name));
  EXPECT_EQ(ui::application().cursor(), ui::Cursor::arrow);
}

// After entry 1 the environment loads \WMERAKOND\TDB\text.txt: the new one when entry 1 is the
// catalog (it waits under its work name), else the one installed.
TEST_F(ExtractTest, TheEnvironmentLoadsTheCatalogWhateverEntryOneIs) {
  std::swap(files[0], files[2]);  // the program first, the catalog third
  put_medium(pack(files));
  test::write_file_bytes(host_path('C', "WMERAKOND/TDB/text.txt"), catalog);
  run();
  EXPECT_TRUE(outcome.ok) << (events().empty() ? "" : events().front());
  EXPECT_EQ(on('C', catalog_name), content_of(catalog_name));
  EXPECT_EQ(on('C', program_name), content_of(program_name));
}

TEST_F(ExtractTest, ManualsLandInTheInstallationFolderAndTheInitialSetOnDriveC) {
  make_tree('D');
  ASSERT_EQ(platform().set_current_directory("D:\\"), 0);
  put_medium(pack(files));
  // Host names are UTF-8; the program's names are code page 1252.
  const std::vector<std::pair<std::string, std::string>> manuals = {
      {"MERAKON-Handbuch.pdf", "MERAKON-Handbuch.pdf"},
      {"Informationen zu MERAKON-Demo.pdf", "Informationen zu MERAKON-Demo.pdf"},
      {"Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf",
       "Ratgeber f\xFCr Vereinsbuchf\xFChrung.pdf"},
      {"Struktur des Kontenrahmens.pdf", "Struktur des Kontenrahmens.pdf"},
  };
  std::uint8_t seed = 10;
  for (const auto& [host_name, name] : manuals)
    test::write_file_bytes(host_path('E', "MEDIUM/" + host_name), pattern(5000, seed++));
  test::write_file_bytes(host_path('E', "MEDIUM/MKN00000.W01"), pattern(2408, 30));
  test::write_file_bytes(host_path('E', "MEDIUM/MKN00000.001"), pattern(9000, 31));
  run();
  ASSERT_TRUE(outcome.ok);
  seed = 10;
  for (const auto& [host_name, name] : manuals)
    EXPECT_EQ(test::read_file_bytes(host_path('D', "WMERAKOND/" + host_name)),
              pattern(5000, seed++))
        << name;
  EXPECT_EQ(test::read_file_bytes(host_path('C', "WSICH-MERAKOND/MKN00000.W01")),
            pattern(2408, 30));
  EXPECT_EQ(test::read_file_bytes(host_path('C', "WSICH-MERAKOND/MKN00000.001")),
            pattern(9000, 31));
  EXPECT_FALSE(exists_on('D', "\\WSICH-MERAKOND"));
  EXPECT_EQ(on('D', program_name), content_of(program_name));
}

// A damaged or incomplete medium is refused before the first file is written.
struct Refusal {
  const char* what;
  std::function<void(Medium&, std::vector<PackedFile>&)> damage_package;
  std::function<void(ExtractTest&)> damage_medium;
  std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class RefusedMedium : public ExtractTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedMedium, WritesNothingAndNamesStepCodeAndEntry) {
  const Refusal& r = GetParam();
  Medium m = pack(files);
  if (r.damage_package) {
    r.damage_package(m, files);
    if (m.directory_file.empty() && m.data_file.empty()) m = pack(files);
  }
  put_medium(m);
  if (r.damage_medium) r.damage_medium(*this);
  const auto before = tree_of(host_path('C'));
  run();
  expect_failure_shown(r.message);
  EXPECT_EQ(tree_of(host_path('C')), before);
  EXPECT_EQ(status_line, "");
  EXPECT_EQ(ui::application().cursor(), ui::Cursor::arrow);
}

void rename_entry(std::vector<PackedFile>& files, std::size_t index, std::string name,
                  Medium& m) {
  files[index].name = std::move(name);
  m = {};  // packed again from the files
}

INSTANTIATE_TEST_SUITE_P(
    Extract, RefusedMedium,
    ::testing::Values(
        Refusal{"no data file", nullptr,
                [](ExtractTest& fx) { fs::remove(fx.host_path('E', "MEDIUM/d_meraD.dat")); },
                error_message("1/2")},
        Refusal{"no directory", nullptr,
                [](ExtractTest& fx) { fs::remove(fx.host_path('E', "MEDIUM/d_meraD.000")); },
                error_message("2/2")},
        Refusal{"directory of 1890 bytes", [](Medium& m, auto&) { m.directory_file.pop_back(); },
                nullptr, error_message("3/100")},
        Refusal{"31 entries", [](Medium& m, auto&) { m.directory_file[0] = 31; }, nullptr,
                error_message("7/0")},
        Refusal{"a name of 61 bytes", [](Medium& m, auto&) { m.directory_file[1 + 2 * 63] = 61; },
                nullptr, error_message("7/0")},
        Refusal{"a drive letter",
                [](Medium& m, auto& f) { rename_entry(f, 2, "C:\\WMERAKOND\\MERAKON.EXE", m); },
                nullptr, error_message("7/0", "C:\\WMERAKOND\\MERAKON.EXE")},
        Refusal{"a drive-relative name",
                [](Medium& m, auto& f) { rename_entry(f, 4, "D:Hinweise.pdf", m); }, nullptr,
                error_message("7/0", "D:Hinweise.pdf")},
        Refusal{"a UNC prefix",
                [](Medium& m, auto& f) { rename_entry(f, 2, "\\\\server\\share\\M.EXE", m); },
                nullptr, error_message("7/0", "\\\\server\\share\\M.EXE")},
        // The environment starts after entry 1: a package without it would never start it.
        Refusal{"no entries", [](Medium& m, auto&) { m.directory_file[0] = 0; }, nullptr,
                error_message("7/0")},
        Refusal{"a gap as entry 1",
                [](Medium& m, auto& f) {
                  f[0].blocks.clear();
                  rename_entry(f, 0, "", m);
                },
                nullptr, error_message("7/0")},
        // Windows strips a trailing dot or blank: the name would overwrite the catalog there.
        Refusal{"a name ending in a dot",
                [](Medium& m, auto& f) { rename_entry(f, 5, catalog_name + ".", m); }, nullptr,
                error_message("7/0", catalog_name + ".")},
        Refusal{"a folder ending in a blank",
                [](Medium& m, auto& f) { rename_entry(f, 2, "\\WMERAKOND \\MERAKON.EXE", m); },
                nullptr, error_message("7/0", "\\WMERAKOND \\MERAKON.EXE")},
        Refusal{"a .. component",
                [](Medium& m, auto& f) {
                  rename_entry(f, 5, "\\WMERAKOND\\..\\..\\autoexec.bat", m);
                },
                nullptr, error_message("7/0", "\\WMERAKOND\\..\\..\\autoexec.bat")},
        Refusal{"data ending inside the last block",
                [](Medium& m, auto&) { m.data_file.resize(m.data_file.size() - 1); }, nullptr,
                error_message("4/100", help_name)},
        Refusal{"data ending before a block length",
                [](Medium& m, auto&) { m.data_file.resize(m.data_file.size() - 79); }, nullptr,
                error_message("4/100", help_name)},
        Refusal{"a block of 16385 bytes",
                [](Medium& m, auto& f) {
                  // The writer refuses such a block: its length is raised afterwards.
                  put_u16le(m.data_file, block_offset(f, 4, 1), package_block_limit + 1);
                },
                nullptr, error_message("4/0", pdf_name)},
        Refusal{"a medium error", nullptr,
                [](ExtractTest& fx) {
                  fx.fault.fail_every(op::read, "E:\\MEDIUM\\d_meraD.dat", io::medium_error);
                },
                error_message("4/162", catalog_name)}),
    [](const auto& param_info) {
      std::string name = param_info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// A failure while the files are written or put in place: the previous installation stays as it
// was, byte for byte, and no work file is left.
struct Stop {
  const char* what;
  std::function<void(ExtractTest&)> prepare;
  std::string message;
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.what; }

class StoppedInstallation : public ExtractTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppedInstallation, KeepsThePreviousInstallationAndReportsTheEntry) {
  put_medium(pack(files));
  put_old_installation();
  GetParam().prepare(*this);
  const auto before = tree_of(host_path('C'));
  run();
  expect_failure_shown(GetParam().message);
  EXPECT_EQ(tree_of(host_path('C')), before);
  EXPECT_NE(status_line, "Alle Programmdateien erfolgreich kopiert");
}

INSTANTIATE_TEST_SUITE_P(
    Extract, StoppedInstallation,
    ::testing::Values(
        // Put in place last: the files before it are taken back.
        Stop{"program_in_use",
             [](ExtractTest& fx) { fx.host.lock_file("C:" + program_name); },
             error_message("6/32", program_name)},
        Stop{"help_in_use", [](ExtractTest& fx) { fx.host.lock_file("C:" + help_name); },
             error_message("6/32", help_name)},
        Stop{"pdf_test_is_case_sensitive",
             [](ExtractTest& fx) {
               fx.files[4].name = "\\WMERAKOND\\Hinweise.PDF";
               fx.put_medium(pack(fx.files));
               test::write_file_bytes(fx.host_path('C', "WMERAKOND/Hinweise.PDF"),
                                      test::bytes_of("alt"));
               fx.host.lock_file("C:\\WMERAKOND\\Hinweise.PDF");
             },
             error_message("6/32", "\\WMERAKOND\\Hinweise.PDF")},
        Stop{"folder_missing",
             [](ExtractTest& fx) { fs::remove_all(fx.host_path('C', "WMERAKOND/BUCH")); },
             error_message("6/3", empty_file_name)},
        Stop{"disk_full",
             [](ExtractTest& fx) {
               fx.fault.disk_full_after("C:\\WMERAKOND\\~MKN03.TMP", 10000);
             },
             error_message("5/112", program_name)},
        Stop{"write_fails",
             [](ExtractTest& fx) {
               fx.fault.fail_every(op::write, "C:\\WMERAKOND\\~MKN05.TMP", io::medium_error);
             },
             error_message("5/162", pdf_name)},
        Stop{"flush_fails",
             [](ExtractTest& fx) {
               fx.fault.fail_every(op::flush, "C:\\WMERAKOND\\TDB\\~MKN06.TMP", io::medium_error);
             },
             error_message("5/162", help_name)},
        Stop{"commit_record_cannot_be_written",
             [](ExtractTest& fx) {
               fx.fault.fail_every(op::create, "C:\\WMERAKOND\\~MKN00.TMP", io::access_denied);
             },
             error_message("6/5")},
        // An unreadable spot in the program's first block: every read that covers it fails.
        // The check reads the eight block lengths and probes for data after the last block (9
        // reads); the 10th, the read-ahead of the whole data file, fails, and the reader reads
        // exactly from there: the catalog's two blocks take 4 reads, the program's first length
        // the 15th, its data the 16th.
        Stop{"medium_error_inside_a_block",
             [](ExtractTest& fx) {
               fx.fault.fail_nth(op::read, "E:\\MEDIUM\\d_meraD.dat", 10, io::medium_error);
               FaultRule spot = fault_rule(op::read, "E:\\MEDIUM\\d_meraD.dat", io::medium_error);
               spot.first = 16;
               fx.fault.add(spot);
             },
             error_message("4/162", program_name)}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST_F(ExtractTest, AnUpdateReplacesEveryFileAndLeavesNoWorkFile) {
  put_medium(pack(files));
  put_old_installation();
  put_manuals_and_initial_set();
  test::write_file_bytes(host_path('C', "WMERAKOND/MERAKON-Handbuch.pdf"), test::bytes_of("alt"));
  run();
  ASSERT_TRUE(outcome.ok);
  EXPECT_TRUE(events().empty()) << events().front();
  for (const auto& name : {catalog_name, program_name, empty_file_name, pdf_name, help_name})
    EXPECT_EQ(on('C', name), content_of(name)) << name;
  EXPECT_EQ(on('C', "\\WMERAKOND\\MERAKON-Handbuch.pdf"), pattern(5000, 10));
  EXPECT_EQ(on('C', "\\WSICH-MERAKOND\\MKN00000.001"), pattern(9000, 31));
  EXPECT_EQ(on('C', "\\WMERAKOND\\alt.dat"), test::bytes_of("bleibt"))
      << "a file the package does not name stays";
  for (const auto& [path, bytes] : tree_of(host_path('C')))
    EXPECT_EQ(path.find("~MK"), std::string::npos) << path;
  EXPECT_EQ(caption_text(9609), "Meldung") << "the catalog, renamed while open, still reads";
}

// Files copied from a CD keep their read-only attribute, and users set it: a read-only file of
// the installation is replaced as the installation's own, its old version (moved aside with the
// attribute) goes all the same, and the next update fares as the first.
TEST_F(ExtractTest, ReadOnlyFilesOfAnEarlierInstallationAreReplacedUpdateAfterUpdate) {
  const std::vector<std::string> read_only = {
      "C:" + program_name, "C:\\WMERAKOND\\MERAKON-Handbuch.pdf",
      "C:\\WSICH-MERAKOND\\MKN00000.W01"};
  put_medium(pack(files));
  put_old_installation();
  put_manuals_and_initial_set();
  test::write_file_bytes(host_path('C', "WMERAKOND/MERAKON-Handbuch.pdf"), test::bytes_of("alt"));
  fs::create_directories(host_path('C', "WSICH-MERAKOND"));
  test::write_file_bytes(host_path('C', "WSICH-MERAKOND/MKN00000.W01"), test::bytes_of("alt"));
  test::write_file_bytes(host_path('C', "WSICH-MERAKOND/MKN00000.001"), test::bytes_of("alt"));
  for (int update = 1; update <= 2; ++update) {
    SCOPED_TRACE("update " + std::to_string(update));
    for (const std::string& path : read_only) ASSERT_EQ(platform().set_read_only(path, true), 0);
    run();
    ASSERT_TRUE(outcome.ok) << events().front();
    EXPECT_EQ(on('C', program_name), content_of(program_name));
    EXPECT_EQ(on('C', "\\WMERAKOND\\MERAKON-Handbuch.pdf"), pattern(5000, 10));
    EXPECT_EQ(on('C', "\\WSICH-MERAKOND\\MKN00000.W01"), pattern(2408, 30));
    for (const auto& [path, bytes] : tree_of(host_path('C')))
      EXPECT_EQ(path.find("~MK"), std::string::npos) << path;
  }
}

// Work files of a run stopped before its commit record are leftovers: the next run removes them
// first thing, read-only or not, also when it stops before it writes anything itself.
TEST_F(ExtractTest, LeftoversOfARunStoppedBeforeItsCommitGoEvenWhenTheNextRunStopsEarly) {
  put_old_installation();
  fs::create_directories(host_path('C', "WSICH-MERAKOND"));
  const auto installed = tree_of(host_path('C'));
  for (const char* leftover : {"WMERAKOND/~MKN03.TMP", "WMERAKOND/~MKA03.TMP",
                               "WMERAKOND/TDB/~MKN01.TMP", "WSICH-MERAKOND/~MKN35.TMP"}) {
    fs::create_directories(host_path('C', leftover).parent_path());
    test::write_file_bytes(host_path('C', leftover), test::bytes_of("halb"));
  }
  ASSERT_EQ(platform().set_read_only("C:\\WMERAKOND\\~MKA03.TMP", true), 0);
  fs::remove(host_path('E', "MEDIUM/d_meraD.dat"));
  run();
  EXPECT_EQ(events(), std::vector<std::string>{error_message("1/2")});
  EXPECT_EQ(tree_of(host_path('C')), installed);
}

// A scanner holds a program file for a moment just as it is to be put in place: the update waits
// for it and goes through.
TEST_F(ExtractTest, AProgramFileHeldForAMomentIsReplacedAfterAWait) {
  put_medium(pack(files));
  put_old_installation();
  fault.fail_first(op::rename, "C:" + program_name, 4, io::sharing_violation);
  const std::uint32_t began = platform().tick_count();
  run();
  ASSERT_TRUE(outcome.ok) << events().front();
  EXPECT_EQ(on('C', program_name), content_of(program_name));
  EXPECT_GE(platform().tick_count() - began, 10u + 20 + 40 + 80);
}

// A stop after the commit record (a kill, a power loss): the next run completes the update
// before it does anything else, even with a medium it cannot use.
TEST_F(ExtractTest, AnUpdateStoppedAfterItsCommitIsCompletedByTheNextRun) {
  put_medium(pack(files));
  put_old_installation();
  run();
  ASSERT_TRUE(outcome.ok);
  const auto installed = tree_of(host_path('C'));
  // The state in the middle of the swap: the program put in place, the old one kept, the help
  // file still staged, the commit record whole.
  put_old_installation();
  test::write_file_bytes(host_path('C', "WMERAKOND/~MKA03.TMP"), test::bytes_of("alt"));
  test::write_file_bytes(host_path('C', "WMERAKOND/MERAKON.EXE"), content_of(program_name));
  for (const auto& [name, number] :
       std::vector<std::pair<std::string, std::string>>{{catalog_name, "01"},
                                                         {empty_file_name, "04"},
                                                         {pdf_name, "05"},
                                                         {help_name, "06"}}) {
    const std::string work = name.substr(0, name.rfind('\\') + 1) + "~MKN" + number + ".TMP";
    test::write_file_bytes(host_path('C', to_host(work)), content_of(name));
  }
  test::write_file_bytes(host_path('C', "WMERAKOND/~MKN00.TMP"), pack(files).directory_file);
  fs::remove(host_path('E', "MEDIUM/d_meraD.dat"));
  run();
  EXPECT_EQ(events(), std::vector<std::string>{error_message("1/2")});
  EXPECT_EQ(tree_of(host_path('C')), installed);
}

// A run that stops after it staged the initial set leaves drive C as it found it: no work file
// and no folder of the initial set that it made itself.
TEST_F(ExtractTest, AnAbortedRunLeavesNothingOnDriveC) {
  struct Case {
    const char* name;
    std::function<void(ExtractTest&)> arm;
  };
  const std::vector<Case> cases = {
      {"a program file cannot be put in place",
       [](ExtractTest& fx) {
         fx.fault.fail_every(op::rename, "C:" + program_name, io::not_ready);
       }},
      {"the medium proves damaged",
       [](ExtractTest& fx) {
         fx.put_checksums();
         test::write_file_bytes(fx.host_path('E', "MEDIUM/MERAKON-Handbuch.pdf"), pattern(5000, 99));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(host_path('C'));
    make_tree('C');
    put_medium(pack(files));
    put_old_installation();
    put_manuals_and_initial_set();
    c.arm(*this);
    const auto before = tree_of(host_path('C'));
    run();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(tree_of(host_path('C')), before);
    fault.clear_rules();
    fs::remove(host_path('E', "MEDIUM/SHA256SUMS"));
  }
}

// A medium with the checksum list installs as before; a byte changed in any file it names, a
// named file missing or a list that is not one stops the setup before anything is replaced.
TEST_F(ExtractTest, AMediumWithItsChecksumListInstallsAsBefore) {
  put_medium(pack(files));
  put_manuals_and_initial_set();
  put_checksums();
  run();
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(events().empty()) << events().front();
  EXPECT_EQ(on('C', program_name), content_of(program_name));
  EXPECT_EQ(on('C', "\\WSICH-MERAKOND\\MKN00000.W01"), pattern(2408, 30));
}

struct Damage {
  const char* what;
  std::function<void(ExtractTest&)> damage;
  std::string message;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

class DamagedMedium : public ExtractTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedMedium, ReplacesNothingAndNamesTheFile) {
  put_medium(pack(files));
  put_manuals_and_initial_set();
  put_checksums();
  put_old_installation();
  GetParam().damage(*this);
  const auto before = tree_of(host_path('C'));
  run();
  expect_failure_shown(GetParam().message);
  EXPECT_EQ(tree_of(host_path('C')), before);
}

void flip_byte(ExtractTest& fx, const std::string& host_name, std::size_t at) {
  const fs::path path = fx.host_path('E', "MEDIUM/" + host_name);
  auto bytes = test::read_file_bytes(path);
  bytes.at(at) ^= 0x01;
  test::write_file_bytes(path, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Extract, DamagedMedium,
    ::testing::Values(
        Damage{"data_file", [](ExtractTest& fx) { flip_byte(fx, "d_meraD.dat", 9000); },
               error_message("8/0", "d_meraD.dat")},
        Damage{"data_after_the_last_block",
               [](ExtractTest& fx) {
                 auto m = pack(fx.files);
                 m.data_file.push_back(0);
                 test::write_file_bytes(fx.host_path('E', "MEDIUM/d_meraD.dat"), m.data_file);
               },
               error_message("8/0", "d_meraD.dat")},
        Damage{"directory_file", [](ExtractTest& fx) { flip_byte(fx, "d_meraD.000", 1800); },
               error_message("8/0", "d_meraD.000")},
        Damage{"a_manual",
               [](ExtractTest& fx) { flip_byte(fx, "Struktur des Kontenrahmens.pdf", 4999); },
               error_message("8/0", "Struktur des Kontenrahmens.pdf")},
        Damage{"a_manual_with_a_german_name",
               [](ExtractTest& fx) {
                 flip_byte(fx, "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf", 0);
               },
               error_message("8/0", "Ratgeber f\xFCr Vereinsbuchf\xFChrung.pdf")},
        Damage{"a_list_that_leaves_out_the_data_file",
               [](ExtractTest& fx) { fx.put_checksums("d_meraD.dat"); },
               error_message("8/0", "d_meraD.dat")},
        Damage{"a_list_that_leaves_out_a_manual",
               [](ExtractTest& fx) { fx.put_checksums("Struktur des Kontenrahmens.pdf"); },
               error_message("8/0", "Struktur des Kontenrahmens.pdf")},
        Damage{"a_list_that_leaves_out_the_initial_set",
               [](ExtractTest& fx) { fx.put_checksums("MKN00000.001"); },
               error_message("8/0", "MKN00000.001")},
        Damage{"a_list_that_is_a_folder",
               [](ExtractTest& fx) {
                 fs::remove(fx.host_path('E', "MEDIUM/SHA256SUMS"));
                 fs::create_directories(fx.host_path('E', "MEDIUM/SHA256SUMS"));
               },
               error_message("8/5", "SHA256SUMS")},
        Damage{"a_malformed_list",
               [](ExtractTest& fx) {
                 test::write_file_bytes(fx.host_path('E', "MEDIUM/SHA256SUMS"),
                                        test::bytes_of("0123  d_meraD.dat\n"));
               },
               error_message("8/0", "SHA256SUMS")},
        Damage{"the_catalog_entry",
               [](ExtractTest& fx) { flip_byte(fx, "d_meraD.dat", 100); },
               error_message("8/0", "d_meraD.dat")}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// With the list, the failures of the Parts keep their step and text, and a document or the
// initial set that is missing or cannot be read is not copied, as without it: the list adds
// failures of its own (above) and changes none.
struct Kept {
  const char* what;
  std::function<void(ExtractTest&)> prepare;  // after the list is written
  std::string message;                         // empty: the run succeeds without a message
};

void PrintTo(const Kept& k, std::ostream* os) { *os << k.what; }

class ListedMedium : public ExtractTest, public ::testing::WithParamInterface<Kept> {};

TEST_P(ListedMedium, KeepsTheFailuresOfTheInstallationAsWithoutTheList) {
  put_medium(pack(files));
  put_manuals_and_initial_set();
  put_checksums();
  GetParam().prepare(*this);
  run();
  if (GetParam().message.empty()) {
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(events().empty()) << events().front();
  } else {
    expect_failure_shown(GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Extract, ListedMedium,
    ::testing::Values(
        Kept{"data_file_missing",
             [](ExtractTest& fx) { fs::remove(fx.host_path('E', "MEDIUM/d_meraD.dat")); },
             error_message("1/2")},
        Kept{"directory_file_missing",
             [](ExtractTest& fx) { fs::remove(fx.host_path('E', "MEDIUM/d_meraD.000")); },
             error_message("2/2")},
        Kept{"directory_file_of_1000_bytes",
             [](ExtractTest& fx) {
               fs::resize_file(fx.host_path('E', "MEDIUM/d_meraD.000"), 1000);
             },
             error_message("3/100")},
        Kept{"a_manual_missing",
             [](ExtractTest& fx) {
               fs::remove(fx.host_path('E', "MEDIUM/MERAKON-Handbuch.pdf"));
             },
             ""},
        Kept{"initial_set_missing",
             [](ExtractTest& fx) { fs::remove(fx.host_path('E', "MEDIUM/MKN00000.W01")); }, ""},
        Kept{"a_read_error_in_the_initial_set",
             [](ExtractTest& fx) {
               fx.fault.fail_nth(op::read, "E:\\MEDIUM\\MKN00000.W01", 1, io::medium_error);
             },
             ""}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// copy_file on its own.
class CopyFileTest : public ExtractTest {
 protected:
  CopyFileTest() { test::write_file_bytes(host_path('E', "MEDIUM/quelle.bin"), source); }
  ByteVector source = pattern(10000, 40);
};

TEST_F(CopyFileTest, NeedsTheSourceSizeAnd4096BytesFreeOnTheCurrentDrive) {
  for (const std::int64_t free : {10000 + 4096, 10000 + 4095, -1}) {
    SCOPED_TRACE(free);
    fs::remove(host_path('D', "ziel.bin"));
    host.set_free_bytes('C', free);
    host.set_free_bytes('D', 1'000'000'000);  // the target's drive does not count
    const bool copied = copy_file("E:\\MEDIUM\\quelle.bin", "D:\\ziel.bin").ok();
    EXPECT_EQ(copied, free == 10000 + 4096);
    EXPECT_EQ(exists_on('D', "\\ziel.bin"), copied);
    if (copied) {
      EXPECT_EQ(on('D', "\\ziel.bin"), source);
    }
  }
}

// A setup folder of any length: the paths tested, opened and created are the ones given.
TEST_F(CopyFileTest, PathsAreUsedWhole) {
  const std::string folder(70, 'q');
  fs::create_directories(host_path('E', "MEDIUM/" + folder));
  fs::create_directories(host_path('C', "WMERAKOND/" + folder));
  test::write_file_bytes(host_path('E', "MEDIUM/" + folder + "/Handbuch.pdf"), source);
  EXPECT_TRUE(copy_file("E:\\MEDIUM\\" + folder + "\\Handbuch.pdf",
                        "C:\\WMERAKOND\\" + folder + "\\Handbuch.pdf")
                  .ok());
  EXPECT_EQ(tree_of(host_path('C', "WMERAKOND/" + folder)),
            (std::map<std::string, ByteVector>{{"Handbuch.pdf", source}}));

  // A name longer than the file system takes is a failed copy, not one to a shorter name.
  const std::string too_long(300, 'z');
  const CopyResult refused = copy_file("E:\\MEDIUM\\quelle.bin", "C:\\WMERAKOND\\" + too_long);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.failure, io::ok);
}

// Started from the installation folder itself, the setup copies each manual onto itself: the
// file stays as it is, however the two paths are spelled.
TEST_F(CopyFileTest, AFileCopiedOntoItselfStaysAsItIs) {
  test::write_file_bytes(host_path('C', "WMERAKOND/Handbuch.pdf"), source);
  fs::create_directory_symlink("WMERAKOND", host_path('C', "ALIAS"));
  ASSERT_EQ(platform().set_current_directory("C:\\WMERAKOND\\TDB"), 0);
  for (const char* target : {"C:\\WMERAKOND\\Handbuch.pdf", "\\wmerakond\\HANDBUCH.PDF",
                             "C:\\WMERAKOND\\.\\BUCH\\..\\Handbuch.pdf", "..\\Handbuch.pdf",
                             "C:\\ALIAS\\Handbuch.pdf"}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(copy_file("C:\\WMERAKOND\\Handbuch.pdf", target).ok());
    EXPECT_EQ(test::read_file_bytes(host_path('C', "WMERAKOND/Handbuch.pdf")), source);
  }
}

TEST_F(CopyFileTest, AFailedCopyLeavesNoTarget) {
  fault.disk_full_after("C:\\WMERAKOND\\ziel.bin", 5000);
  EXPECT_FALSE(copy_file("E:\\MEDIUM\\quelle.bin", "C:\\WMERAKOND\\ziel.bin").ok());
  EXPECT_FALSE(exists_on('C', "\\WMERAKOND\\ziel.bin"));

  fault.clear_rules();
  fault.fail_nth(op::read, "E:\\MEDIUM\\quelle.bin", 2, io::medium_error);
  const CopyResult unreadable = copy_file("E:\\MEDIUM\\quelle.bin", "C:\\WMERAKOND\\ziel.bin");
  EXPECT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.failure, io::medium_error);
  EXPECT_FALSE(exists_on('C', "\\WMERAKOND\\ziel.bin"));

  const CopyResult missing = copy_file("E:\\MEDIUM\\fehlt.bin", "C:\\WMERAKOND\\ziel.bin");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.failure, io::file_not_found);
  EXPECT_FALSE(exists_on('C', "\\WMERAKOND\\ziel.bin"));
}

TEST_F(CopyFileTest, ReadsASourceOnAWriteProtectedMedium) {
  fault.write_protect('E');
  set_file_mode(FileMode::read_write);
  EXPECT_TRUE(copy_file("E:\\MEDIUM\\quelle.bin", "C:\\ziel.bin").ok());
  EXPECT_EQ(on('C', "\\ziel.bin"), source);
  EXPECT_EQ(file_mode(), FileMode::read_write) << "the program-wide mode is left as it was";
}

}  // namespace
}  // namespace mk
