/*
 * Tests "data build", which turns a text description of a data set into a folder of binary data
 * files. DataBuild writes the description to set.txt and builds into the data folder beside it.
 * master_and_plans gives STAMM.DAT its one record and PLANEIN.DAT the two records that
 * plan_in_count promises. other_files lists the remaining files as empty, and tests cut pieces out
 * of it when they describe a file themselves. The tests read the written bytes, expect status 1, a
 * located message and no output folder for each faulty description, and check warnings and the
 * size limit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "formats/master_record.h"
#include "kit_fixture.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;

// Every data file but STAMM.DAT, PLANEIN.DAT and PLANAUS.DAT, empty.
const std::string other_files =
    "file PP.DAT\nfile RAHMEN.DAT\nfile KASSE.DAT\nfile EIN.DAT\nfile AUS.DAT\n"
    "file MWST.DAT\nfile ABSCH.DAT\nfile BUCHDB.DAT\nfile BUCHDB.IX1\nfile BUCHDB.IX2\n"
    "file BUCHDB.IX3\nfile ERRTEXT.DAT\n";

// The file is named in small letters here, yet the first test reads the built file as STAMM.DAT.
// Plan_in_count 2 matches the two records of PLANEIN.DAT below.
const std::string master_and_plans =
    "file stamm.dat\n"
    "record\n"
    "  text 0 40 TSV M\xC3\xBCnster\n"
    "  version 3.2\n"
    "  tones_on 1\n"
    "  plan_in_count 2\n"
    "  plan_out_count 0\n"
    "file PLANEIN.DAT\nrecord\nrecord\n"
    "file PLANAUS.DAT\n";

class DataBuild : public ::testing::Test {
 protected:
  // Each call replaces set.txt and builds into the same data folder.
  KitRun build(const std::string& description) {
    write_text(dir_ / "set.txt", description);
    return run_kit({"data", "build", (dir_ / "set.txt").string(), "--out", out().string()});
  }
  // The output is a folder, not a file.
  fs::path out() const { return dir_ / "data"; }

  TempDir dir_;
};

// The u16 value 513 is 0x0201, so byte 1 is 0x01 and byte 2 is 0x02. The i32 value -2 is FE FF FF
// FF in little-endian order.
TEST_F(DataBuild, PlacesEveryFieldAtItsOffsetInLittleEndian) {
  // Other_files is cut from RAHMEN.DAT on, so PP.DAT is described only once, here.
  const auto ok = build(master_and_plans +
                        "file PP.DAT\n"
                        "record\n"
                        "  u8 0 255\n  u16 1 513\n  u32 3 4294967295\n  i32 7 -2\n"
                        "  f64 11 -12.5\n  chars 19 \"ab\\x00c\"\n  text 30 5 \xC3\xA4\xC3\xB6\n"
                        "record\n" +
                        other_files.substr(other_files.find("file RAHMEN")));
  ASSERT_EQ(ok.status, 0) << ok.err;

  const auto pp = read_file_bytes(out() / "PP.DAT");
  // Two records of 1198 bytes each, the second with no fields.
  ASSERT_EQ(pp.size(), 2u * 1198);
  EXPECT_EQ(pp[0], 255);
  EXPECT_EQ(pp[1], 0x01);
  EXPECT_EQ(pp[2], 0x02);
  EXPECT_EQ(std::vector<std::uint8_t>(pp.begin() + 3, pp.begin() + 7),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<std::uint8_t>(pp.begin() + 7, pp.begin() + 11),
            (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  double amount = 0;
  // memcpy reads the eight bytes as a double without an aligned access.
  std::memcpy(&amount, pp.data() + 11, 8);
  EXPECT_EQ(amount, -12.5);
  EXPECT_EQ(std::string(pp.begin() + 19, pp.begin() + 23), std::string("ab\0c", 4));
  // "text 30 5" writes a length byte, 2 here, then each character as one code page 1252 byte, then
  // zero bytes up to the capacity of 5: six bytes in all.
  EXPECT_EQ(std::string(pp.begin() + 30, pp.begin() + 36), std::string("\x02\xE4\xF6\0\0\0", 6));
  // Bytes that no field sets are zero, which makes the whole second record zero.
  EXPECT_TRUE(std::all_of(pp.begin() + 1198, pp.end(), [](auto b) { return b == 0; }));

  MasterRecord master;
  const auto stamm = read_file_bytes(out() / "STAMM.DAT");
  ASSERT_EQ(stamm.size(), master_record_size);
  // The file's bytes are copied into a MasterRecord so that its accessors can read the fields.
  std::copy(stamm.begin(), stamm.end(), master.bytes().begin());
  EXPECT_EQ(master.version(), "3.2");
  EXPECT_EQ(master.tones_on(), 1);
  EXPECT_EQ(master.plan_in_count(), 2);
  EXPECT_EQ(master.plan_out_count(), 0);
  // Two PLANEIN.DAT records of 380 bytes each, as described.
  EXPECT_EQ(read_file_bytes(out() / "PLANEIN.DAT").size(), 2u * 380);
  EXPECT_TRUE(fs::exists(out() / "ERRTEXT.DAT"));
  // A file listed without records is written, and it is empty.
  EXPECT_EQ(fs::file_size(out() / "ERRTEXT.DAT"), 0u);

  // master show reads the built file back and labels each value.
  const auto shown = run_kit({"master", "show", (out() / "STAMM.DAT").string()});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("version         \"3.2\" (current)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("tones_on        1 (on)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("plan_in_count   2"), std::string::npos) << shown.out;
}

// Each faulty description must give status 1, its message, and no output folder.
TEST_F(DataBuild, Refusals) {
  const std::string sound = master_and_plans + other_files;
  const std::string cases_text[][2] = {
      {sound + "file KASSE.DAT\n", "set.txt:24: KASSE.DAT is described twice"},
      {sound + "file KONTO.DAT\n", "\"KONTO.DAT\" is not one of the application's data files"},
      {master_and_plans + other_files.substr(0, other_files.find("file ERRTEXT")),
       "set.txt: ERRTEXT.DAT is not described"},
      {sound + "file PP.DAT\n", "PP.DAT is described twice"},
      {"record\n" + sound, "set.txt:1: \"record\" before any \"file\""},
      {"file PP.DAT\n  u8 0 1\n", "set.txt:2: a field before the first \"record\""},
      {"file PP.DAT\nrecord\n  u16 1197 1\n",
       "bytes 1197 to 1198 lie outside the 1198-byte record"},
      {"file PP.DAT\nrecord\n  text 0 3 vier\n",
       "the text has 4 characters, more than its capacity 3"},
      {"file PP.DAT\nrecord\n  u8 0 256\n", "\"256\" is no u8 value"},
      {"file PP.DAT\nrecord\n  u24 0 1\n", "unknown field type \"u24\""},
      {"file PP.DAT\nrecord\n  version 3.2\n", "\"version\" is a field of STAMM.DAT only"},
      {"file PP.DAT\nrecord\n  chars 0 \xE2\x86\x92\n", "is not in code page 1252"},
      {master_and_plans.substr(0, master_and_plans.find("file PLANEIN")) +
           "file PLANEIN.DAT\nrecord\nfile PLANAUS.DAT\n" + other_files,
       "STAMM.DAT: plan_in_count is 2, but PLANEIN.DAT has 1 records"},
      {"file STAMM.DAT\nrecord\nrecord\nfile PLANEIN.DAT\nfile PLANAUS.DAT\n" + other_files,
       "STAMM.DAT holds exactly one record, not 2"},
  };
  // Each description with the message that names its fault.
  for (const auto& c : cases_text) {
    // Each case runs a full build on its own description.
    const auto r = build(c[0]);
    EXPECT_EQ(r.status, 1) << c[1];
    EXPECT_NE(r.err.find(c[1]), std::string::npos) << c[1] << "\n" << r.err;
    // No output folder may exist, not even a partial one.
    EXPECT_FALSE(fs::exists(out())) << c[1];
  }
}

// BUCHDB.DAT gets one record with byte 14 set; the build writes it but warns.
TEST_F(DataBuild, WarnsOfHeaderBytesThatABackupDrops) {
  std::string with_header = master_and_plans + other_files;
  // 16 is the length of "file BUCHDB.DAT\n", so exactly that line is replaced.
  with_header.replace(with_header.find("file BUCHDB.DAT\n"), 16,
                      "file BUCHDB.DAT\nrecord\n  u8 14 1\n");
  const auto warned = build(with_header);
  // Status 0: the header record is written, and only a warning is given.
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("record 1 of BUCHDB.DAT is a header record"), std::string::npos)
      << warned.err;
}

// A set counts the blocks of a file in 16 bits. Records of RAHMEN.DAT that keep 670 bytes each
// take a block each (a block has room for a second record of 62816 bytes only while at most 669
// bytes of it are used): 65536 of them need one block more than a set holds. A description of a
// megabyte that would write 4 GB is refused before anything is written.
TEST_F(DataBuild, RefusesWhatASetCannotHoldBeforeWritingAnything) {
  // Setting byte 669 uses 670 bytes of each record. With 65536 records that makes 65536 blocks,
  // one more than 65535.
  std::string rahmen = "file RAHMEN.DAT\n";
  for (int i = 0; i < 65536; ++i) rahmen += "record\n u8 669 1\n";
  // RAHMEN.DAT is left out of the other files, since rahmen describes it.
  const std::string others = other_files.substr(0, other_files.find("file RAHMEN")) +
                             other_files.substr(other_files.find("file KASSE"));
  // The description is small, yet the build must refuse it before any bytes are written.
  const auto r = build(master_and_plans + rahmen + others);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err,
                       "RAHMEN.DAT needs more than the 65535 blocks that a backup set holds"
                       " of a file"))
      << r.err;
  // No output folder, and no work folder with the kit's prefix either.
  EXPECT_FALSE(fs::exists(out()));
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".merakon-kit"));
}

}  // namespace
}  // namespace mk::test
