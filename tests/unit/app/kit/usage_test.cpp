/*
 * Runs merakon-kit through run_kit, whose result is read as an exit status plus the captured
 * standard output and error. The tests check the conventions every command keeps: help and version
 * exit with 0, and bad usage exits with 2 and gives the kit's own wording and the command's usage
 * line. Each command ends with one closing line, errors keep the system's cause or the
 * description's line, work folders stay unnamed, and unreadable or over-long input is refused.
 * Tests that need files build them in a TempDir, often through earlier kit commands, so the order
 * of calls within a test matters.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "formats/master_record.h"
#include "kit_fixture.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;

// Help goes to standard output with status 0. A command's help holds its usage line and lists each
// option indented by two spaces.
TEST(KitUsage, HelpSucceedsAndBadUsageGivesStatusTwo) {
  EXPECT_EQ(run_kit({"--help"}).status, 0);
  const auto help = run_kit({"backup", "restore", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "usage: merakon-kit backup restore SET --to FOLDER")) << help.out;
  EXPECT_TRUE(contains(help.out, "  --force ")) << help.out;

  // Each problem in the kit's own words (none of the parser's), with the command's usage line.
  struct Case {
    std::vector<std::string> args;
    std::string said;  // the first line on standard error
  };
  // The cases are parser failures the kit words itself: a missing group or command, an unknown
  // command with its nearest match, and missing or extra operands. The rest are conflicting or
  // repeated options, a missing or unexpected option value, and a number out of range.
  const Case bad[] = {
      {{}, "usage: merakon-kit GROUP COMMAND [ARGS]   (merakon-kit GROUP COMMAND --help for more)"},
      {{"package"}, "merakon-kit package: which command?"},
      {{"package", "pack", "x"},
       "merakon-kit: unknown command \"package pack\"; did you mean \"package list\"?"},
      {{"package", "verify"}, "merakon-kit package verify: missing argument"},
      {{"package", "verify", "a", "b"}, "merakon-kit package verify: unexpected argument \"b\""},
      {{"backup", "create", "x"}, "merakon-kit backup create: unexpected argument \"x\""},
      {{"package", "build", "--out", "x"},
       "merakon-kit package build: give either --manifest FILE or SRC_ROOT"},
      {{"package", "build", "--out", "x", "--manifest", "m", "tree"},
       "merakon-kit package build: give either --manifest FILE or SRC_ROOT"},
      {{"catalog", "compile", "a.src"}, "merakon-kit catalog compile: missing --out TEXT_TXT"},
      {{"catalog", "compile", "a.src", "--out"},
       "merakon-kit catalog compile: --out needs a value (TEXT_TXT)"},
      {{"package", "build", "tree", "--out", "x", "--exclude"},
       "merakon-kit package build: --exclude needs a value (PATTERN)"},
      {{"catalog", "dump", "--out", "x", "t.txt"},
       "merakon-kit catalog dump: unknown option --out"},
      {{"catalog", "compile", "a.src", "--out", "x", "--out", "y"},
       "merakon-kit catalog compile: --out is given more than once"},
      {{"package", "extract", "d", "--to", "x", "--force=x"},
       "merakon-kit package extract: --force takes no value"},
      {{"package", "list", "d", "--json", "--json-lines"},
       "merakon-kit package list: give --json or --json-lines, not both"},
      {{"backup", "create", "--data", "d", "--out", "o", "--number", "65536"},
       "merakon-kit backup create: --number must be 0 to 65535, the numbers the program lists"},
      // A negative number is the option's value, not an option.
      {{"backup", "create", "--data", "d", "--out", "o", "--number", "-1"},
       "merakon-kit backup create: --number must be 0 to 65535, the numbers the program lists"},
  };
  // Only the first line of standard error is compared; when no newline is printed, find returns
  // npos and substr keeps the whole text.
  for (const auto& c : bad) {
    const auto r = run_kit(c.args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.said) << ::testing::PrintToString(c.args);
    // The usage line is required only where the message starts with the group and command, as in
    // package verify: missing argument. The empty call, the bare group and the unknown package
    // pack, whose message starts merakon-kit: unknown, are not checked.
    if (c.args.size() >= 2 && c.said.starts_with("merakon-kit " + c.args[0] + " " + c.args[1])) {
      EXPECT_TRUE(contains(r.err, "\nusage: merakon-kit " + c.args[0] + " " + c.args[1] + " "))
          << r.err;
    }
  }
  // And an argument that begins with a minus is an argument.
  const auto negative = run_kit({"master", "show", "-1"});
  // The status is 1, not 2: -1 reaches master show as a file name, and the failure is opening that
  // path.
  EXPECT_EQ(negative.status, 1);
  EXPECT_TRUE(negative.err.starts_with("-1: cannot open")) << negative.err;
}

// All three spellings of group help must list the medium commands and nothing from the package
// group.
TEST(KitUsage, HelpForAGroupACommandAndTheVersion) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"medium", "--help"}, {"medium", "-h"}, {"help", "medium"}}) {
    const auto r = run_kit(args);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
    EXPECT_TRUE(contains(r.out, "  medium build DESCRIPTION --out DIR\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  medium verify DIR\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "package")) << r.out;
  }
  // help alone, help GROUP COMMAND and -V must print the same bytes as --help, GROUP COMMAND
  // --help and --version; help with an unknown command is bad usage.
  EXPECT_EQ(run_kit({"help"}).out, run_kit({"--help"}).out);
  const auto command = run_kit({"help", "package", "build"});
  EXPECT_EQ(command.status, 0);
  EXPECT_EQ(command.out, run_kit({"package", "build", "--help"}).out);
  EXPECT_EQ(run_kit({"help", "medium", "pack"}).status, 2);
  const auto version = run_kit({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, run_kit({"--version"}).out);
  EXPECT_TRUE(version.out.starts_with("merakon-kit ")) << version.out;
}

// Every command ends with one line: what it made on standard output (none with -q), what it
// refused on standard error, -q or not.
TEST(KitUsage, EveryCommandEndsWithOneLine) {
  TempDir dir;
  write_text(dir / "text.src", complete_catalog_source());
  write_text(dir / "tree/WMERAKOND/MERAKON.EXE", "program");
  write_text(dir / "set.txt", data_set_source());
  fs::create_directories(dir / "no sets");
  // The catalog is compiled straight into the package tree, so the package build after it packs
  // two files, MERAKON.EXE and text.txt. The cases depend on running in array order.
  const std::string text_txt = (dir / "tree/WMERAKOND/TDB/text.txt").string();
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The expected count is the catalog's byte size divided by 94 in integer division; a 940-byte
  // catalog would give 10 messages.
  const Case made[] = {
      {{"catalog", "compile", (dir / "text.src").string(), "--out", text_txt, "--force"},
       text_txt + ": " + std::to_string(complete_catalog().size() / 94) + " messages written"},
      {{"package", "build", (dir / "tree").string(), "--out", (dir / "medium").string(), "--force"},
       (dir / "medium").string() + ": 2 files packed"},
      {{"package", "extract", (dir / "medium").string(), "--to", (dir / "drive").string(),
        "--force"},
       (dir / "drive").string() + ": 2 files extracted"},
      {{"data", "build", (dir / "set.txt").string(), "--out", (dir / "data").string(), "--force"},
       (dir / "data").string() + ": 15 data files written"},
      {{"backup", "list", (dir / "no sets").string()},
       (dir / "no sets").string() + ": no backup sets"},
  };
  for (const auto& c : made) {
    // Each case runs first with -q in front of the group, which must leave both streams empty,
    // then without it. --force lets the second run overwrite what the first one made.
    auto quiet_args = c.args;
    quiet_args.insert(quiet_args.begin(), "-q");
    const auto quiet = run_kit(quiet_args);
    EXPECT_EQ(quiet.status, 0) << ::testing::PrintToString(c.args) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "") << ::testing::PrintToString(c.args);
    const auto r = run_kit(c.args);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(c.args) << r.err;
    EXPECT_EQ(r.out, c.line + "\n");
    EXPECT_EQ(r.err, "");
  }

  // NOTHING.DAT makes the data build refuse the set, and the build ends with nothing written.
  write_text(dir / "bad set.txt", "file NOTHING.DAT\n");
  // The missing package folder is still reported under -q, because -q drops only what is not a
  // problem.
  const Case refused[] = {
      {{"-q", "package", "verify", (dir / "nowhere").string()},
       (dir / "nowhere").string() + ": 1 problem"},
      {{"data", "build", (dir / "bad set.txt").string(), "--out", (dir / "data2").string()},
       (dir / "data2").string() + ": nothing written"},
  };
  for (const auto& c : refused) {
    const auto r = run_kit(c.args);
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.args);
    // The closing line must follow an earlier line, so at least one finding comes before it, and
    // standard output stays empty.
    EXPECT_TRUE(r.err.ends_with("\n" + c.line + "\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(KitUsage, ConventionsOfAMakersTool) {
  const auto version = run_kit({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("merakon-kit ")) << version.out;

  // Both words are misspelt, yet the suggestion still finds package verify, and the full overview
  // of every group is not printed.
  const auto typo = run_kit({"pakage", "verfy", "x"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_TRUE(contains(typo.err, "did you mean \"package verify\"?")) << typo.err;
  EXPECT_FALSE(contains(typo.err, "usage: merakon-kit GROUP")) << "no whole overview";
  const auto option = run_kit({"package", "build", "--ot", "x", "tree"});
  EXPECT_EQ(option.status, 2);
  // Option typos are matched against the command's own options.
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
  // Ten zero bytes added after a complete catalog make the check fail with a finding that starts
  // "the file is".
  bytes.resize(bytes.size() + 10);
  write_file_bytes(dir / "broken.txt", bytes);
  const auto json = run_kit({"catalog", "check", "--json", (dir / "broken.txt").string()});
  EXPECT_EQ(json.status, 1);
  // The finding goes to standard output as an object, and standard error stays empty even though
  // the status is 1.
  EXPECT_TRUE(json.err.empty()) << json.err;
  EXPECT_TRUE(contains(json.out, "{\"file\":\"" + (dir / "broken.txt").string() +
                                     "\",\"severity\":\"error\",\"message\":\"the file is"))
      << json.out;
  const auto quiet = run_kit({"-q", "catalog", "check", (dir / "text.txt").string()});
  EXPECT_EQ(quiet.status, 0);
  // A sound file checked under -q prints nothing on either stream.
  EXPECT_TRUE(quiet.out.empty() && quiet.err.empty()) << quiet.out << quiet.err;
}

// Each file or folder a description names that is missing is told with the description's line.
TEST(KitUsage, ADescriptionFaultNamesItsLine) {
  TempDir dir;
  const std::string description = (dir / "medium.txt").string();
  write_text(description,
             "# everything it names is missing\n"
             "catalog = nothing.src\n"
             "package = no folder\n"
             "data = nothing.txt\n"
             "setup = nothing.exe\n"
             "file = \\WMERAKOND\\X.EXE | nothing.exe\n"
             "manual = MERAKON-Handbuch.pdf | nothing.pdf\n");
  const auto missing = run_kit({"medium", "build", description, "--out", (dir / "m").string()});
  EXPECT_EQ(missing.status, 1);
  // Each message takes the form DESCRIPTION:LINE: PATH, with the path resolved against the
  // description's folder.
  for (int line = 2; line <= 7; ++line)
    EXPECT_TRUE(contains(missing.err,
                         description + ":" + std::to_string(line) + ": " + (dir / "no").string()))
        << line << "\n"
        << missing.err;
}

// No message names a work folder or work file of the kit by its random name.
TEST(KitUsage, NoMessageNamesAWorkFolder) {
  TempDir dir;
  // The build's work folder lies in the package folder, beside the medium it makes.
  write_text(dir / "text.src", complete_catalog_source());
  write_text(dir / "package/WMERAKOND/MERAKON.EXE", "program");
  write_text(dir / "inside.txt", "catalog = text.src\npackage = package\n");
  const auto inside = run_kit({"medium", "build", (dir / "inside.txt").string(), "--out",
                               (dir / "package/medium").string()});
  // The build must succeed even though its output lies inside the tree it packs.
  EXPECT_EQ(inside.status, 0) << inside.err;
  EXPECT_FALSE(contains(inside.err, ".merakon-kit")) << inside.err;

  // A name too long for the work file beside it.
  const std::string long_name = std::string(250, 'x');
  const auto too_long = run_kit(
      {"catalog", "compile", (dir / "text.src").string(), "--out", (dir / long_name).string()});
  EXPECT_EQ(too_long.status, 1);
  // The message names the target itself with the system's cause, not the work file that could not
  // be created.
  EXPECT_TRUE(contains(too_long.err, long_name + ": cannot create: File name too long"))
      << too_long.err;

  // A write that fails in a work folder (files may not grow beyond 64 KiB here): the demo's data
  // with a second RAHMEN.DAT record of 62,816 bytes.
  const auto demo = read_file_bytes(fs::path(MK_DEMO_DIR) / "data" / "MKN00000.txt");
  std::string data(demo.begin(), demo.end());
  const std::string rahmen = "file RAHMEN.DAT\n";
  ASSERT_NE(data.find(rahmen), std::string::npos);
  // The inserted record line after the RAHMEN.DAT header pushes that file past the limit set
  // below.
  data.insert(data.find(rahmen) + rahmen.size(), "record\n");
  write_text(dir / "big.txt", data);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Only the soft limit drops to 64 KiB. The hard limit stays, so the old soft limit can be raised
  // back without privileges.
  const rlimit small{64 * 1024, before.rlim_max};
  // With SIGXFSZ ignored, a write past the limit fails with File too large instead of the signal's
  // default action ending the process.
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto full =
      run_kit({"data", "build", (dir / "big.txt").string(), "--out", (dir / "data").string()});
  ::setrlimit(RLIMIT_FSIZE, &before);
  // The limit and the handler are restored before the checks, so a failing expectation does not
  // carry them into later tests.
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(full.status, 1);
  // The work folder appears only as the placeholder (work folder) joined to the file name.
  EXPECT_TRUE(
      contains(full.err, (dir / "(work folder)/RAHMEN.DAT: cannot write: File too large").string()))
      << full.err;
  EXPECT_FALSE(contains(full.err, ".merakon-kit")) << full.err;
}

// Inputs that are no regular files are refused without being read (a pipe would block, a device
// would never end), and a line beyond the limit ends the reading with a clear message.
TEST(KitUsage, InputsAreReadInBoundedMemoryOrRefused) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  write_text(dir / "long.txt", "file PP.DAT\nrecord\n  chars 0 " + std::string(70000, 'x') + "\n");
  // Every file-reading command is tried: data build and master show on a device, catalog compile
  // and check on a FIFO with no writer.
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
  // The data build fails before it creates its output folder.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(KitUsage, MasterShowTakesOnlyAMasterRecord) {
  TempDir dir;
  // The file holds 1105 zero bytes, one short of the 1106 bytes the message gives for the master
  // record.
  write_file_bytes(dir / "STAMM.DAT", std::vector<std::uint8_t>(1105));
  const auto short_file = run_kit({"master", "show", (dir / "STAMM.DAT").string()});
  EXPECT_EQ(short_file.status, 1);
  EXPECT_TRUE(
      contains(short_file.err, "the file ends within the master record (1105 of 1106 bytes)"))
      << short_file.err;

  // A larger file that is no master data file is refused. The message carries its length, 5000,
  // and nothing reaches standard output.
  write_file_bytes(dir / "handbuch.pdf", pattern_bytes(5000, 1));
  const auto other = run_kit({"master", "show", (dir / "handbuch.pdf").string()});
  EXPECT_EQ(other.status, 1);
  EXPECT_TRUE(other.out.empty()) << other.out;
  EXPECT_TRUE(contains(other.err, "5000 bytes: no master data file")) << other.err;
}

// The master record inside a backup set, as the restore would write it.
TEST(KitUsage, MasterShowReadsTheMasterRecordOfABackupSet) {
  TempDir dir;
  // STAMM.DAT gets one record with version and tones_on; the fourteen other files are named
  // without records, fifteen files in all.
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
  // Set number 4 yields the set folder MKN00004 inside sets, which master show reads directly.
  ASSERT_EQ(run_kit({"backup", "create", "--data", (dir / "data").string(), "--out",
                     (dir / "sets").string(), "--number", "4"})
                .status,
            0);
  const auto r = run_kit({"master", "show", (dir / "sets" / "MKN00004").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each field name is padded to one column before its value. The output explains the values:
  // version 3.1 is below 3.2, and tones_on 1 reads as on.
  EXPECT_TRUE(contains(r.out, "version         \"3.1\" (below 3.2: the setup converts it)"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "tones_on        1 (on)")) << r.out;
}

}  // namespace
}  // namespace mk::test
