#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace mk::test {
namespace {

TEST(KitUsage, HelpSucceedsAndBadUsageGivesStatusTwo) {
  EXPECT_EQ(run_kit({"--help"}).status, 0);
  const auto help = run_kit({"backup", "restore", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: merakon-kit backup restore SET --to FOLDER"), std::string::npos);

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
  };
  for (const auto& args : bad) {
    const auto r = run_kit(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(KitUsage, MasterShowRefusesAShortFile) {
  TempDir dir;
  write_file_bytes(dir / "STAMM.DAT", std::vector<std::uint8_t>(1105));
  const auto r = run_kit({"master", "show", (dir / "STAMM.DAT").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the file ends within the master record (1105 of 1106 bytes)"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace mk::test
