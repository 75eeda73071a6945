#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit_fixture.h"
#include "masterdata/master_record.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;

TEST(KitUsage, HelpSucceedsAndBadUsageGivesStatusTwo) {
  EXPECT_EQ(run_kit({"--help"}).status, 0);
  const auto help = run_kit({"backup", "restore", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "usage: merakon-kit backup restore SET --to FOLDER")) << help.out;
  EXPECT_TRUE(contains(help.out, "  --force ")) << help.out;

  const std::vector<std::string> bad[] = {
      {},
      {"package"},
      {"package", "pack", "x"},
      {"package", "verify"},
      {"package", "verify", "a", "b"},
      {"package", "build", "--out", "x"},
      {"package", "build", "--out", "x", "--manifest", "m", "tree"},
      {"catalog", "compile", "a.src"},
      {"catalog", "compile", "a.src", "--out"},
      {"catalog", "dump", "--out", "x", "t.txt"},
      {"catalog", "compile", "a.src", "--out", "x", "--out", "y"},
      {"backup", "create", "--data", "d", "--out", "o", "--number", "65536"},
  };
  for (const auto& args : bad) {
    const auto r = run_kit(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(KitUsage, ConventionsOfAMakersTool) {
  const auto version = run_kit({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("merakon-kit ")) << version.out;

  const auto typo = run_kit({"pakage", "verfy", "x"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_TRUE(contains(typo.err, "did you mean \"package verify\"?")) << typo.err;
  EXPECT_FALSE(contains(typo.err, "usage: merakon-kit GROUP")) << "no whole overview";
  const auto option = run_kit({"package", "build", "--ot", "x", "tree"});
  EXPECT_EQ(option.status, 2);
  EXPECT_TRUE(contains(option.err, "unknown option --ot; did you mean --out?")) << option.err;

  // Every error keeps its cause: the system's message with the path.
  const auto missing = run_kit({"catalog", "check", "/nonexistent/text.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(
      contains(missing.err, "/nonexistent/text.txt: cannot open: No such file or directory"))
      << missing.err;

  // --json: one object per finding on standard output; -q: problems only.
  TempDir dir;
  write_file_bytes(dir / "text.txt", complete_catalog());
  auto bytes = complete_catalog();
  bytes.resize(bytes.size() + 10);
  write_file_bytes(dir / "broken.txt", bytes);
  const auto json = run_kit({"catalog", "check", "--json", (dir / "broken.txt").string()});
  EXPECT_EQ(json.status, 1);
  EXPECT_TRUE(json.err.empty()) << json.err;
  EXPECT_TRUE(contains(json.out, "{\"file\":\"" + (dir / "broken.txt").string() +
                                     "\",\"severity\":\"error\",\"message\":\"the file is"))
      << json.out;
  const auto quiet = run_kit({"-q", "catalog", "check", (dir / "text.txt").string()});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_TRUE(quiet.out.empty() && quiet.err.empty()) << quiet.out << quiet.err;
}

// Inputs that are no regular files are refused without being read (a pipe would block, a device
// would never end), and a line beyond the limit ends the reading with a clear message.
TEST(KitUsage, InputsAreReadInBoundedMemoryOrRefused) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  write_text(dir / "long.txt", "file PP.DAT\nrecord\n  chars 0 " + std::string(70000, 'x') + "\n");
  const std::vector<std::string> cases[] = {
      {"data", "build", "/dev/zero", "--out", (dir / "out").string()},
      {"catalog", "compile", (dir / "fifo").string(), "--out", (dir / "t.txt").string()},
      {"catalog", "check", (dir / "fifo").string()},
      {"master", "show", "/dev/zero"},
  };
  for (const auto& args : cases) {
    const auto r = run_kit(args);
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
    EXPECT_TRUE(contains(r.err, "is no regular file")) << r.err;
  }
  const auto long_line =
      run_kit({"data", "build", (dir / "long.txt").string(), "--out", (dir / "out").string()});
  EXPECT_EQ(long_line.status, 1);
  EXPECT_TRUE(contains(long_line.err, "line 3 is longer than 65536 bytes")) << long_line.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(KitUsage, MasterShowTakesOnlyAMasterRecord) {
  TempDir dir;
  write_file_bytes(dir / "STAMM.DAT", std::vector<std::uint8_t>(1105));
  const auto short_file = run_kit({"master", "show", (dir / "STAMM.DAT").string()});
  EXPECT_EQ(short_file.status, 1);
  EXPECT_TRUE(
      contains(short_file.err, "the file ends within the master record (1105 of 1106 bytes)"))
      << short_file.err;

  write_file_bytes(dir / "handbuch.pdf", pattern_bytes(5000, 1));
  const auto other = run_kit({"master", "show", (dir / "handbuch.pdf").string()});
  EXPECT_EQ(other.status, 1);
  EXPECT_TRUE(other.out.empty()) << other.out;
  EXPECT_TRUE(contains(other.err, "5000 bytes: no master data file")) << other.err;
}

// The master record inside a backup set, as the restore would write it.
TEST(KitUsage, MasterShowReadsTheMasterRecordOfABackupSet) {
  TempDir dir;
  std::string description =
      "file STAMM.DAT\nrecord\n  version 3.1\n  tones_on 1\nfile PLANEIN.DAT\nfile PLANAUS.DAT\n";
  for (const char* f :
       {"PP.DAT", "RAHMEN.DAT", "KASSE.DAT", "EIN.DAT", "AUS.DAT", "MWST.DAT", "ABSCH.DAT",
        "BUCHDB.DAT", "BUCHDB.IX1", "BUCHDB.IX2", "BUCHDB.IX3", "ERRTEXT.DAT"})
    description += std::string("file ") + f + "\n";
  write_text(dir / "set.txt", description);
  ASSERT_EQ(run_kit({"data", "build", (dir / "set.txt").string(), "--out", (dir / "data").string()})
                .status,
            0);
  ASSERT_EQ(run_kit({"backup", "create", "--data", (dir / "data").string(), "--out",
                     (dir / "sets").string(), "--number", "4"})
                .status,
            0);
  const auto r = run_kit({"master", "show", (dir / "sets" / "MKN00004").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "version         \"3.1\" (below 3.2: the setup converts it)"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "tones_on        1 (on)")) << r.out;
}

}  // namespace
}  // namespace mk::test
