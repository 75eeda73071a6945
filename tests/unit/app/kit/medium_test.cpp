#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/kit/host_files.h"
#include "crypto/sha256.h"
#include "formats/checksum_list.h"
#include "formats/package_format.h"
#include "kit_fixture.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// Every data file but STAMM.DAT, empty.
const std::string other_data_files =
    "file PP.DAT\nfile RAHMEN.DAT\nfile KASSE.DAT\nfile EIN.DAT\nfile AUS.DAT\nfile MWST.DAT\n"
    "file ABSCH.DAT\nfile PLANEIN.DAT\nfile PLANAUS.DAT\nfile BUCHDB.DAT\nfile BUCHDB.IX1\n"
    "file BUCHDB.IX2\nfile BUCHDB.IX3\nfile ERRTEXT.DAT\n";

// The sources of a small medium and the description that names them.
class MediumKit : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(src() / "catalog/text.src", complete_catalog_source());
    write_text(src() / "package/WMERAKOND/MERAKON.EXE", "program");
    write_text(src() / "manuals/handbuch.pdf", "%PDF-1.4 Handbuch");
    write_text(src() / "manuals/ratgeber.pdf", "%PDF-1.4 Ratgeber");
    write_text(src() / "set.txt",
               "file STAMM.DAT\nrecord\n  version " + version_ + "\n" + other_data_files);
    write_text(src() / "setup.exe", "MZ setup");
    describe("");
  }
  void describe(const std::string& extra) {
    write_text(description(),
               "# a medium\n"
               "catalog = catalog/text.src\n"
               "package = package\n"
               "manual = MERAKON-Handbuch.pdf | manuals/handbuch.pdf\n"
               "manual = Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf | manuals/ratgeber.pdf\n"
               "data = set.txt\n"
               "setup = setup.exe\n" +
                   extra);
  }
  // A smaller medium: the package and one manual, no initial set, no setup program.
  void describe_smaller() {
    write_text(description(),
               "catalog = catalog/text.src\n"
               "package = package\n"
               "manual = MERAKON-Handbuch.pdf | manuals/handbuch.pdf\n");
  }
  // The names in the medium folder, sorted.
  std::vector<std::string> on_medium() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(medium()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The names SHA256SUMS lists and the list itself, sorted.
  std::vector<std::string> listed_and_list() const {
    auto list = decode_checksum_list(read_file_bytes(medium() / "SHA256SUMS"));
    std::vector<std::string> names{"SHA256SUMS"};
    if (list)
      for (const auto& e : list.value().entries) names.push_back(e.path);
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path src() const { return dir_ / "src"; }
  fs::path description() const { return src() / "medium.txt"; }
  fs::path medium() const { return dir_ / "medium"; }
  KitRun build(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"medium", "build", description().string(), "--out",
                                  medium().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_kit(args);
  }
  KitRun verify() { return run_kit({"medium", "verify", medium().string()}); }

  // A medium built whole, then spoiled, that verify must refuse with the message.
  struct Spoiled {
    const char* name;
    std::function<void(const fs::path& medium)> spoil;
    const char* message;
  };
  void expect_verify_refuses(const std::vector<Spoiled>& cases) {
    for (const auto& c : cases) {
      fs::remove_all(medium());
      ASSERT_EQ(build().status, 0) << c.name;
      c.spoil(medium());
      const auto r = verify();
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
      EXPECT_FALSE(contains(r.out, "sound")) << c.name;
    }
  }

  TempDir dir_;
  std::string version_ = "3.2";
};

const std::vector<std::string> medium_files = {
    "d_meraD.000",          "d_meraD.dat",
    "MERAKON-Handbuch.pdf", "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf",
    "MKN00000.W01",         "MKN00000.001",
    "MERAKON-Setup.exe"};

TEST_F(MediumKit, BuildsAWholeMediumThatVerifiesWithEveryFileInTheList) {
  const auto built = build();
  ASSERT_EQ(built.status, 0) << built.err;
  auto list = decode_checksum_list(read_file_bytes(medium() / "SHA256SUMS"));
  ASSERT_TRUE(list) << list.error().message;
  std::vector<std::string> listed;
  for (const auto& e : list.value().entries) listed.push_back(e.path);
  EXPECT_EQ(listed, medium_files);
  std::vector<std::string> on_medium;
  for (const auto& entry : fs::directory_iterator(medium()))
    on_medium.push_back(entry.path().filename().string());
  EXPECT_EQ(on_medium.size(), medium_files.size() + 1) << "the files and SHA256SUMS, no work file";

  const auto verified = verify();
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_TRUE(contains(verified.err, "Informationen zu MERAKON-Demo.pdf: warning: missing"))
      << verified.err;
  const auto extracted =
      run_kit({"package", "extract", medium().string(), "--to", (dir_ / "drive").string()});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(read_file_bytes(dir_ / "drive/WMERAKOND/MERAKON.EXE"), bytes_of("program"));
  EXPECT_EQ(read_file_bytes(dir_ / "drive/WMERAKOND/TDB/text.txt"), complete_catalog());

  // Built again over itself only with --force.
  const auto again = build();
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(contains(again.err, "exists; give --force")) << again.err;
  EXPECT_EQ(build({"--force"}).status, 0);
  EXPECT_EQ(verify().status, 0);
}

class MediumDamage : public MediumKit, public ::testing::WithParamInterface<std::string> {};

// One byte changed in any file of the medium: verify names that file.
TEST_P(MediumDamage, VerifyNamesTheChangedFile) {
  ASSERT_EQ(build().status, 0);
  const fs::path file = medium() / GetParam();
  auto bytes = read_file_bytes(file);
  bytes[bytes.size() / 2] ^= 0x01;
  write_file_bytes(file, bytes);
  const auto r = verify();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, file.string() + ": SHA-256")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Kit, MediumDamage, ::testing::ValuesIn(medium_files), [](const auto& p) {
  std::string name;
  for (char c : p.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// What the setup would trip over on a medium, whatever its checksum list says.
TEST_F(MediumKit, VerifyFindsWhatTheSetupWouldTripOver) {
  expect_verify_refuses({
      {"no data file of the initial set", [](const fs::path& m) { fs::remove(m / "MKN00000.001"); },
       "MKN00000.001: missing: the setup copies the catalog, fails on the data file"},
      {"a setup program that is none",
       [](const fs::path& m) { write_text(m / "MERAKON-Setup.exe", "#!/bin/sh"); },
       "is no Windows program"},
      {"a file the list names is gone",
       [](const fs::path& m) { fs::remove(m / "MERAKON-Handbuch.pdf"); },
       "MERAKON-Handbuch.pdf: missing, though SHA256SUMS names it"},
  });
}

// Build runs verify's checks on what it made: it never writes a medium that verify refuses.
TEST_F(MediumKit, DataTheSetupCannotConvertAreRefusedByBuildAsByVerify) {
  version_ = "3.0";
  SetUp();
  const auto built = build();
  EXPECT_EQ(built.status, 1);
  // Named where the medium would hold it, not in the build's work folder.
  EXPECT_TRUE(contains(built.err, (medium() / "MKN00000.001").string() +
                                      ": STAMM.DAT: version \"3.0\": the setup converts"
                                      " data from 3.1 only"))
      << built.err;
  EXPECT_FALSE(contains(built.err, ".merakon-kit")) << built.err;
  EXPECT_TRUE(contains(built.err, "set.txt: warning: STAMM.DAT: version \"3.0\" is below 3.1"))
      << built.err;
  EXPECT_FALSE(fs::exists(medium()));
}

TEST_F(MediumKit, ADescriptionWithAFaultWritesNothing) {
  struct Case {
    const char* name;
    std::string extra;
    const char* message;
  };
  const Case cases[] = {
      {"unknown key", "handbuch = x.pdf\n", "medium.txt:8: unknown key \"handbuch\""},
      {"a manual the setup does not copy", "manual = Handbuch.pdf | manuals/handbuch.pdf\n",
       "\"Handbuch.pdf\" is not a manual the setup copies"},
      {"the catalog twice", "catalog = catalog/text.src\n", "\"catalog\" is given twice"},
      {"a catalog in the package folder too",
       "file = \\WMERAKOND\\TDB\\TEXT.TXT | catalog/text.src\n", "is also named by"},
      {"a source that is missing", "manual = Struktur des Kontenrahmens.pdf | nowhere.pdf\n",
       "nowhere.pdf: cannot open"},
      {"a file in a folder the setup does not create",
       "file = \\WMERAKOND\\EXTRA\\BIG.DLL | setup.exe\n",
       "lies in \\WMERAKOND\\EXTRA, a folder the setup does not create: every setup run would"
       " fail on it with \"Fehler :6/3\"; the setup creates \\WMERAKOND, \\WMERAKOND\\BUCH,"},
      {"a manual's name in decomposed Unicode",
       "manual = Struktur des Kontenrahmens.pdf | manuals/handbuch.pdf\n"
       "manual = Informationen zu MERAKON-Demo.pdf | manuals/handbuch.pdf\n"
       "manual = Ratgeber fu\xCC\x88r Vereinsbuchfu\xCC\x88hrung.pdf | manuals/ratgeber.pdf\n",
       "decomposed Unicode (NFD"},
  };
  for (const auto& c : cases) {
    describe(c.extra);
    const auto r = build();
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
    EXPECT_FALSE(fs::exists(medium())) << c.name;
    // Nothing of the build's work is left beside the medium either.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".merakon-kit")) << c.name;
  }
}

// ---- a medium is exactly its description ---------------------------------------------------

// A forced build over an older medium leaves what the new description names and nothing else:
// the older medium's manual, initial set and setup program go, and so do files that were never
// part of a medium.
TEST_F(MediumKit, AForcedRebuildLeavesExactlyWhatTheDescriptionNames) {
  ASSERT_EQ(build().status, 0);
  write_text(medium() / ".DS_Store", "Finder");
  write_text(medium() / "MERAKON-Handbuch.pdf~", "%PDF-1.4 alt");
  write_text(medium() / "Struktur des Kontenrahmens.pdf", "%PDF-1.4 alt");
  describe_smaller();
  const auto rebuilt = build({"--force"});
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  const std::vector<std::string> expected = {"MERAKON-Handbuch.pdf", "SHA256SUMS", "d_meraD.000",
                                             "d_meraD.dat"};
  EXPECT_EQ(on_medium(), expected);
  EXPECT_EQ(listed_and_list(), expected);
  const auto verified = verify();
  EXPECT_EQ(verified.status, 0) << verified.err;
}

// Without --force the medium folder must be empty; with it, the folder must hold a medium, and
// --force removes files only, never a folder. Whatever is refused stays as it was.
TEST_F(MediumKit, ABuildRemovesNothingItMayNot) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // what lies in the medium folder
    std::vector<std::string> extra;
    std::string message;
  };
  const auto with_medium = [this] { ASSERT_EQ(build().status, 0); };
  const Case cases[] = {
      {"a stray file, without --force",
       [&] {
         with_medium();
         write_text(medium() / "notiz.txt", "x");
       },
       {},
       "notiz.txt: is no part of the medium the description names; give --force to remove it"},
      {"an earlier medium, without --force",
       with_medium,
       {},
       "d_meraD.dat: exists; give --force to replace it"},
      {"a folder in the medium folder",
       [&] {
         with_medium();
         write_text(medium() / "alt" / "x.pdf", "x");
       },
       {"--force"},
       "alt: is a folder, and a medium holds none: the build removes no folder"},
      {"a folder that holds no medium",
       [&] { write_text(medium() / "Brief.txt", "x"); },
       {"--force"},
       "Brief.txt: is no part of a medium, and "},
  };
  for (const auto& c : cases) {
    fs::remove_all(medium());
    c.arrange();
    const auto before = on_medium();
    describe_smaller();
    const auto r = build(c.extra);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
    EXPECT_EQ(on_medium(), before) << c.name;
    describe("");
  }
}

// --out the description's own folder (or one above it) would put the sources on the medium, or
// let --force remove them: refused, and nothing there changes.
TEST_F(MediumKit, AMediumFolderThatHoldsTheSourcesIsRefused) {
  for (const fs::path& out : {src(), dir_.path()}) {
    const auto r =
        run_kit({"medium", "build", description().string(), "--out", out.string(), "--force"});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_TRUE(contains(r.err,
                         "medium.txt, which the description names: a medium folder holds the"
                         " medium and nothing else"))
        << r.err;
    EXPECT_TRUE(fs::exists(src() / "catalog/text.src"));
    EXPECT_FALSE(fs::exists(src() / "d_meraD.dat"));
    EXPECT_FALSE(fs::exists(dir_ / "d_meraD.dat"));
  }
}

// A file of the earlier medium spelt in another case is replaced, and the medium's own spelling
// is what the folder holds afterwards.
TEST_F(MediumKit, ARebuildGivesEveryFileTheMediumsSpelling) {
  ASSERT_EQ(build().status, 0);
  fs::rename(medium() / "d_meraD.dat", medium() / "D_MERAD.DAT");
  fs::rename(medium() / "MKN00000.W01", medium() / "mkn00000.w01");
  fs::copy_file(medium() / "MERAKON-Handbuch.pdf", medium() / "merakon-handbuch.PDF");
  const auto rebuilt = build({"--force"});
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_EQ(on_medium(), listed_and_list());
  const auto verified = verify();
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_FALSE(contains(verified.err, "Windows takes for the same name")) << verified.err;
}

// The work folder of a build killed outright is removed by the next build made beside it; the
// work folder of a build that still runs is left alone.
TEST_F(MediumKit, AWorkFolderLeftBehindGoesWithTheNextBuild) {
  const fs::path stale = dir_ / ".merakon-kit-a1B2c3";
  write_text(stale / "d_meraD.dat", std::string(1000, 'x'));
  const kit::WorkFolder live(dir_.path());
  ASSERT_TRUE(live.ok()) << live.error();
  write_text(live.path() / "in-use", "x");
  ASSERT_EQ(build().status, 0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live.path() / "in-use"));
}

// ---- verify vouches only for what it checked ----------------------------------------------

void rewrite_list(const fs::path& medium, const std::function<void(ChecksumList&)>& edit) {
  auto list = decode_checksum_list(read_file_bytes(medium / "SHA256SUMS"));
  ASSERT_TRUE(list);
  edit(list.value());
  const auto text = encode_checksum_list(list.value());
  ASSERT_TRUE(text);
  write_text(medium / "SHA256SUMS", text.value());
}

// Every file on the medium is checked or named: a file the list does not name, a list that
// leaves out a file the setup reads, half an initial set.
TEST_F(MediumKit, VerifyVouchesOnlyForWhatItChecked) {
  expect_verify_refuses({
      {"an editor's backup",
       [](const fs::path& m) { write_text(m / "MERAKON-Handbuch.pdf~", "%PDF"); },
       "MERAKON-Handbuch.pdf~: SHA256SUMS does not name it, so verify cannot vouch for it"},
      {"a Finder file", [](const fs::path& m) { write_text(m / ".DS_Store", "x"); },
       ".DS_Store: SHA256SUMS does not name it"},
      {"an older release's manual",
       [](const fs::path& m) { write_text(m / "Struktur des Kontenrahmens.pdf", "%PDF-1.4"); },
       "Struktur des Kontenrahmens.pdf: the setup reads this file, and SHA256SUMS does not name"
       " it: the setup stops with \"Fehler :8/"},
      {"a copy of the sources",
       [](const fs::path& m) { write_text(m / "src" / "catalog" / "text.src", "K 1 x\n"); },
       "src/catalog/text.src: SHA256SUMS does not name it"},
      {"a list that leaves out a manual",
       [](const fs::path& m) {
         rewrite_list(m, [](ChecksumList& list) {
           std::erase_if(list.entries,
                         [](const ChecksumEntry& e) { return e.path.starts_with("Ratgeber"); });
         });
       },
       "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf: the setup reads this file, and"
       " SHA256SUMS does not name it"},
      {"a list that leaves out the initial set",
       [](const fs::path& m) {
         rewrite_list(m, [](ChecksumList& list) {
           std::erase_if(list.entries,
                         [](const ChecksumEntry& e) { return e.path.starts_with("MKN"); });
         });
       },
       "MKN00000.W01: the setup reads this file, and SHA256SUMS does not name it"},
      {"the initial set's data file without its catalog",
       [](const fs::path& m) {
         fs::remove(m / "MKN00000.W01");
         rewrite_list(m, [](ChecksumList& list) {
           std::erase_if(list.entries,
                         [](const ChecksumEntry& e) { return e.path == "MKN00000.W01"; });
         });
       },
       "MKN00000.001: without its catalog MKN00000.W01"},
      {"a stray file on a medium without a list",
       [](const fs::path& m) {
         fs::remove(m / "SHA256SUMS");
         write_text(m / "Thumbs.db", "x");
       },
       "Thumbs.db: no part of a medium: the setup never reads it; remove it"},
  });
}

// A package entry in a folder the setup never creates fails every setup run ("Fehler :6/3"):
// verify refuses it on a medium as build refuses it in a description.
TEST_F(MediumKit, VerifyRefusesAPackageFileOutsideTheSetupsFolders) {
  ASSERT_EQ(build().status, 0);
  auto directory = decode_package_directory(read_file_bytes(medium() / "d_meraD.000"));
  ASSERT_TRUE(directory);
  directory.value().entries[1].name = std::string("\\WMERAKOND\\EXTRA\\BIG.DLL");
  std::array<std::uint8_t, package_directory_size> record{};
  ASSERT_TRUE(encode_package_directory(directory.value(), record));
  write_file_bytes(medium() / "d_meraD.000",
                   std::vector<std::uint8_t>(record.begin(), record.end()));
  rewrite_list(medium(), [&](ChecksumList& list) {
    for (auto& e : list.entries)
      if (e.path == "d_meraD.000") e.digest = sha256_of(record);
  });
  const auto r = verify();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err,
                       "entry 2 (\\WMERAKOND\\EXTRA\\BIG.DLL) lies in"
                       " \\WMERAKOND\\EXTRA, a folder the setup does not create"))
      << r.err;
}

// ---- names as Windows sees them ---------------------------------------------------------------

// The setup opens the medium's files where Windows ignores case, and compares names as they are
// written otherwise: the kit tells each case alike on every system (tests/kit_windows: under Wine).
TEST_F(MediumKit, NamesAreJudgedAsWindowsSeesThem) {
  const std::string ratgeber = "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf";
  struct Case {
    const char* name;
    std::function<void(const fs::path& medium)> spoil;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"the package's data file in capitals",
       [](const fs::path& m) { fs::rename(m / "d_meraD.dat", m / "D_MERAD.DAT"); }, 0,
       "D_MERAD.DAT: warning: named \"D_MERAD.DAT\"; the setup opens \"d_meraD.dat\", which"
       " Windows takes for the same name"},
      {"a manual in small letters",
       [](const fs::path& m) {
         fs::rename(m / "MERAKON-Handbuch.pdf", m / "merakon-handbuch.pdf");
       },
       0, "merakon-handbuch.pdf: warning: named \"merakon-handbuch.pdf\""},
      {"the initial set's catalog",
       [](const fs::path& m) { fs::rename(m / "MKN00000.W01", m / "MKN00000.w01"); }, 0,
       "MKN00000.w01: warning: named"},
      {"the list", [](const fs::path& m) { fs::rename(m / "SHA256SUMS", m / "sha256sums"); }, 0,
       "sha256sums: warning: named"},
      {"a file in another case is still checked",
       [](const fs::path& m) {
         fs::rename(m / "MKN00000.001", m / "mkn00000.001");
         auto bytes = read_file_bytes(m / "mkn00000.001");
         bytes[20] ^= 1;
         write_file_bytes(m / "mkn00000.001", bytes);
       },
       1, "mkn00000.001: SHA-256"},
      {"two files that differ in case alone",
       [](const fs::path& m) { fs::copy_file(m / "d_meraD.dat", m / "D_MERAD.DAT"); }, 1,
       "\"d_meraD.dat\" and \"D_MERAD.DAT\" are one name to Windows"},
      {"a manual named in decomposed Unicode",
       [&](const fs::path& m) {
         fs::rename(m / ratgeber, m / "Ratgeber fu\xCC\x88r Vereinsbuchfu\xCC\x88hrung.pdf");
       },
       1,
       "SHA256SUMS does not name it, so verify cannot vouch for it: remove it from the medium,"
       " or build the medium anew if it belongs there; it is written in decomposed Unicode"
       " (NFD"},
  };
  for (const auto& c : cases) {
    fs::remove_all(medium());
    ASSERT_EQ(build().status, 0) << c.name;
    c.spoil(medium());
    const auto r = verify();
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
  }
}

}  // namespace
}  // namespace mk::test
