#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kit_fixture.h"
#include "package/checksum_list.h"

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
  struct Case {
    const char* name;
    std::function<void(const fs::path& medium)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"no data file of the initial set", [](const fs::path& m) { fs::remove(m / "MKN00000.001"); },
       "MKN00000.001: missing: the setup copies the catalog, fails on the data file"},
      {"a setup program that is none",
       [](const fs::path& m) { write_text(m / "MERAKON-Setup.exe", "#!/bin/sh"); },
       "is no Windows program"},
      {"a file the list names is gone",
       [](const fs::path& m) { fs::remove(m / "MERAKON-Handbuch.pdf"); },
       "MERAKON-Handbuch.pdf: missing, though SHA256SUMS names it"},
  };
  for (const auto& c : cases) {
    fs::remove_all(medium());
    ASSERT_EQ(build().status, 0) << c.name;
    c.spoil(medium());
    const auto r = verify();
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
  }
}

TEST_F(MediumKit, DataTheSetupCannotConvertAreRefused) {
  version_ = "3.0";
  SetUp();
  const auto built = build();
  ASSERT_EQ(built.status, 0) << built.err;
  const auto r = verify();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "STAMM.DAT: version \"3.0\": the setup converts data from 3.1 only"))
      << r.err;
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

}  // namespace
}  // namespace mk::test
