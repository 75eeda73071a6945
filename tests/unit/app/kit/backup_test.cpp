#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "crypto/sha256.h"
#include "formats/backup_format.h"
#include "formats/checksum_list.h"
#include "kit_fixture.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// A data folder with every file of the table: three records each, of which the third is all
// zero and the others end in zeros; 3000 records of KASSE.DAT (two blocks); header records with
// bytes behind their 14th; and no ERRTEXT.DAT (a backup saves it as empty).
std::map<std::string, ByteVector> write_data_folder(const fs::path& folder) {
  std::map<std::string, ByteVector> files;
  fs::create_directories(folder);
  for (const auto& e : data_file_table) {
    if (e.file_name.empty() || e.file_name == "ERRTEXT.DAT") continue;
    const std::size_t records = e.file_name == "KASSE.DAT" ? 3000 : 3;
    ByteVector content;
    for (std::size_t r = 0; r < records; ++r) {
      ByteVector record(e.record_size, 0);
      const std::size_t used = r % 3 == 2 ? 0 : std::min<std::size_t>(e.record_size, 40 + r % 7);
      for (std::size_t k = 0; k < used; ++k)
        record[k] = static_cast<std::uint8_t>(1 + (k * 31 + r) % 250);
      content.insert(content.end(), record.begin(), record.end());
    }
    // Lower case here: the data folder is looked up as Windows would.
    std::string name(e.file_name);
    if (e.file_name == "STAMM.DAT") name = "stamm.dat";
    write_file_bytes(folder / name, content);
    files[std::string(e.file_name)] = content;
  }
  return files;
}

const DataFileEntry& table_entry(const std::string& name) {
  return *std::find_if(data_file_table.begin(), data_file_table.end(),
                       [&](const DataFileEntry& e) { return e.file_name == name; });
}

class BackupKit : public ::testing::Test {
 protected:
  void SetUp() override { written_ = write_data_folder(data()); }

  fs::path data() const { return dir_ / "data"; }
  fs::path sets() const { return dir_ / "WSICH-MERAKOND"; }
  KitRun create(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"backup",        "create", "--data",
                                  data().string(), "--out",  sets().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_kit(args);
  }
  KitRun restore(const std::string& set) {
    return run_kit({"backup", "restore", (sets() / set).string(), "--to", restored().string()});
  }
  fs::path restored() const { return dir_ / "restored"; }

  TempDir dir_;
  std::map<std::string, ByteVector> written_;
};

TEST_F(BackupKit, CreateVerifyRestoreGivesBackEveryRecord) {
  // A data file may be a link to the file elsewhere: the backup reads what it points to.
  fs::rename(data() / "PP.DAT", dir_ / "pp-elsewhere.dat");
  fs::create_symlink(dir_ / "pp-elsewhere.dat", data() / "PP.DAT");
  const auto created = create({"--number", "0"});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "MKN00000: 15 files, 15 blocks\n");
  EXPECT_TRUE(fs::exists(sets() / "MKN00000.W01"));
  EXPECT_EQ(fs::file_size(sets() / "MKN00000.001"), 15u * block_size);

  const auto verified = run_kit({"backup", "verify", (sets() / "MKN00000").string()});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.out, "MKN00000: 15 files, 15 blocks, 3039 records, sound\n");

  const auto restored_run = restore("MKN00000.W01");
  ASSERT_EQ(restored_run.status, 0) << restored_run.err;
  for (auto [name, content] : written_) {
    if (table_entry(name).header_record)  // the header record keeps only its first 14 bytes
      std::fill(content.begin() + 14, content.begin() + table_entry(name).record_size, 0);
    EXPECT_EQ(read_file_bytes(restored() / name), content) << name;
  }
  EXPECT_EQ(fs::file_size(restored() / "ERRTEXT.DAT"), 0u);
  EXPECT_FALSE(fs::exists(data() / "ERRTEXT.DAT")) << "the data folder is only read";
}

// Files of the set that the folder holds (in any case) are replaced only with --force; the swap
// renames over a second name of a file rather than write into it, and a link under a name of the
// set is left for the maker to remove.
TEST_F(BackupKit, RestoreReplacesOnlyWithForceAndNeverWritesThroughALink) {
  ASSERT_EQ(create({"--number", "0"}).status, 0);
  const ByteVector data_before = read_file_bytes(data() / "KASSE.DAT");
  fs::create_directories(restored());
  write_file_bytes(restored() / "stamm.dat", ByteVector{1, 2, 3});
  write_file_bytes(dir_ / "elsewhere.dat", ByteVector{4, 5, 6});
  fs::create_hard_link(dir_ / "elsewhere.dat", restored() / "KASSE.DAT");
  write_file_bytes(dir_ / "outside.dat", ByteVector{7, 8, 9});
  fs::create_symlink(dir_ / "outside.dat", restored() / "PP.DAT");

  const auto refused = restore("MKN00000.W01");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "stamm.dat: exists; give --force to replace it"))
      << refused.err;
  EXPECT_EQ(read_file_bytes(restored() / "stamm.dat"), (ByteVector{1, 2, 3}));

  const auto force = [&] {
    return run_kit({"backup", "restore", (sets() / "MKN00000").string(), "--to",
                    restored().string(), "--force"});
  };
  const auto linked = force();
  EXPECT_EQ(linked.status, 1);
  EXPECT_TRUE(contains(linked.err, "PP.DAT: is a link; the restore neither replaces it"))
      << linked.err;
  EXPECT_EQ(read_file_bytes(dir_ / "outside.dat"), (ByteVector{7, 8, 9}));
  fs::remove(restored() / "PP.DAT");

  const auto run = force();
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(restored()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 15u) << "no work file is left, no name twice in two cases";
  EXPECT_EQ(read_file_bytes(restored() / "STAMM.DAT"), written_["STAMM.DAT"]);
  EXPECT_EQ(read_file_bytes(restored() / "KASSE.DAT"), written_["KASSE.DAT"]);
  EXPECT_EQ(read_file_bytes(restored() / "PP.DAT"), written_["PP.DAT"]);
  EXPECT_EQ(read_file_bytes(dir_ / "elsewhere.dat"), (ByteVector{4, 5, 6}));
  EXPECT_EQ(read_file_bytes(dir_ / "outside.dat"), (ByteVector{7, 8, 9}));
  EXPECT_EQ(read_file_bytes(data() / "KASSE.DAT"), data_before) << "the backup only read it";
}

// A restore that fails in its last file leaves the older data set whole, not a mix.
TEST_F(BackupKit, AFailedRestoreLeavesTheOlderDataAsTheyWere) {
  ASSERT_EQ(create({"--number", "1"}).status, 0);
  ASSERT_EQ(restore("MKN00001").status, 0);
  std::map<std::string, ByteVector> before;
  for (const auto& entry : fs::directory_iterator(restored()))
    before[entry.path().filename().string()] = read_file_bytes(entry.path());

  write_file_bytes(data() / "KASSE.DAT", pattern_bytes(60 * 10, 9));
  ASSERT_EQ(create({"--number", "2"}).status, 0);
  auto set = read_file_bytes(sets() / "MKN00002.001");
  set[set.size() - block_size] = 0xFF;  // the last block (BUCHDB.IX3) runs past its end
  write_file_bytes(sets() / "MKN00002.001", set);

  const auto failed = run_kit({"backup", "restore", (sets() / "MKN00002").string(), "--to",
                               restored().string(), "--force"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(contains(failed.err, "nothing restored")) << failed.err;
  std::map<std::string, ByteVector> after;
  for (const auto& entry : fs::directory_iterator(restored()))
    after[entry.path().filename().string()] = read_file_bytes(entry.path());
  EXPECT_EQ(after, before);
}

TEST_F(BackupKit, NumbersStayWithinWhatTheProgramListsAndNeverOverwriteASet) {
  ASSERT_EQ(create().status, 0);
  ASSERT_EQ(create().status, 0);
  EXPECT_TRUE(fs::exists(sets() / "MKN00001.001"));
  EXPECT_TRUE(fs::exists(sets() / "MKN00002.001"));

  const auto again = create({"--number", "2"});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(contains(again.err, "MKN00002.001: exists; give --force")) << again.err;
  EXPECT_EQ(create({"--number", "2", "--force"}).status, 0);
  EXPECT_EQ(create({"--number", "65536"}).status, 2);

  // A set the program never lists does not move the numbering on.
  fs::rename(sets() / "MKN00002.001", sets() / "MKN70000.001");
  fs::rename(sets() / "MKN00002.W01", sets() / "MKN70000.W01");
  ASSERT_EQ(create().status, 0);
  EXPECT_TRUE(fs::exists(sets() / "MKN00002.001"));
  const auto listed = run_kit({"backup", "list", sets().string()});
  EXPECT_TRUE(contains(listed.err, "MKN70000: warning: number above 65535")) << listed.err;

  ASSERT_EQ(create({"--number", "65535"}).status, 0);
  const auto full = create();
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(contains(full.err, "holds set 65535")) << full.err;
}

TEST_F(BackupKit, AMissingRequiredFileLeavesNoSetBehind) {
  fs::remove(data() / "stamm.dat");
  const auto r = create();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "STAMM.DAT is missing; the backup needs it")) << r.err;
  EXPECT_TRUE(fs::is_empty(sets()));
}

// What the program's restore takes is restored by the kit as well; the kit only warns of it.
TEST_F(BackupKit, WhatTheProgramRestoresIsRestoredWithAWarning) {
  struct Case {
    const char* name;
    std::function<void(ByteVector& data)> edit;
    const char* warning;
  };
  const Case cases[] = {
      {"bytes after the last block", [](ByteVector& data) { data.push_back(1); },
       "1 bytes after the last of the catalog's blocks"},
      {"a short last block", [](ByteVector& data) { data.resize(data.size() - 60000); },
       "the last block ends 60000 bytes early"},
      {"a record longer than its size",
       [](ByteVector& data) {
         const std::size_t pp = block_size;  // PP.DAT's block, 1198-byte records
         data[pp] = 0;
         data[pp + 1] = 1;
         data[pp + 2] = 1199 >> 8;
         data[pp + 3] = 1199 & 0xFF;
       },
       "1199 bytes stored for a record of 1198; the restore drops the rest"},
  };
  ASSERT_EQ(create({"--number", "3"}).status, 0);
  const auto original = read_file_bytes(sets() / "MKN00003.001");
  for (const auto& c : cases) {
    auto data_file = original;
    c.edit(data_file);
    write_file_bytes(sets() / "MKN00003.001", data_file);
    const auto verified = run_kit({"backup", "verify", (sets() / "MKN00003").string()});
    EXPECT_EQ(verified.status, 0) << c.name << "\n" << verified.err;
    EXPECT_TRUE(contains(verified.err, "warning: ")) << c.name << "\n" << verified.err;
    EXPECT_TRUE(contains(verified.err, c.warning)) << c.name << "\n" << verified.err;
    fs::remove_all(restored());
    const auto run = restore("MKN00003");
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
  }
}

// The format has no checksum; SHA256SUMS beside the set finds a byte changed inside a record.
TEST_F(BackupKit, AByteChangedInsideARecordIsFoundThroughTheChecksumList) {
  ASSERT_EQ(create({"--number", "0"}).status, 0);
  ChecksumList list;
  for (const char* name : {"MKN00000.W01", "MKN00000.001"})
    list.entries.push_back({sha256_of(read_file_bytes(sets() / name)), name});
  write_text(sets() / "SHA256SUMS", encode_checksum_list(list).value());
  auto data_file = read_file_bytes(sets() / "MKN00000.001");
  data_file[10] ^= 0x20;  // inside STAMM.DAT's record
  write_file_bytes(sets() / "MKN00000.001", data_file);

  const auto verified = run_kit({"backup", "verify", (sets() / "MKN00000").string()});
  EXPECT_EQ(verified.status, 1);
  EXPECT_TRUE(contains(verified.err, "MKN00000.001: SHA-256")) << verified.err;
  const auto run = restore("MKN00000");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(restored() / "STAMM.DAT"));
}

struct SetDamage {
  const char* name;
  std::function<void(ByteVector& catalog, ByteVector& data)> edit;
  const char* message;
};

class BackupDamage : public BackupKit, public ::testing::WithParamInterface<SetDamage> {};

TEST_P(BackupDamage, VerifyAndRestoreRefuseTheDamageAndWriteNothing) {
  ASSERT_EQ(create({"--number", "7"}).status, 0);
  auto catalog = read_file_bytes(sets() / "MKN00007.W01");
  auto data = read_file_bytes(sets() / "MKN00007.001");
  GetParam().edit(catalog, data);
  write_file_bytes(sets() / "MKN00007.W01", catalog);
  write_file_bytes(sets() / "MKN00007.001", data);

  const auto verified = run_kit({"backup", "verify", (sets() / "mkn00007.001").string()});
  EXPECT_EQ(verified.status, 1);
  EXPECT_NE(verified.err.find(GetParam().message), std::string::npos) << verified.err;

  // The restore checks the blocks as it reads them and refuses what verify refuses.
  const auto restored_run = restore("MKN00007");
  EXPECT_EQ(restored_run.status, 1);
  EXPECT_NE(restored_run.err.find(GetParam().message), std::string::npos) << restored_run.err;
  EXPECT_NE(restored_run.err.find("nothing restored"), std::string::npos) << restored_run.err;
  EXPECT_TRUE(!fs::exists(restored()) || fs::is_empty(restored()));
}

constexpr std::size_t entry_at(std::size_t k) { return 8 + 48 * (k - 1); }

INSTANTIATE_TEST_SUITE_P(
    Kit, BackupDamage,
    ::testing::Values(
        SetDamage{"DataShorterThanItsBlocks",
                  [](ByteVector&, ByteVector& data) { data.resize(data.size() - block_size); },
                  "bytes; the catalog's 15 blocks need"},
        SetDamage{"PathOutsideTheDataFolder",
                  [](ByteVector& catalog, ByteVector&) {
                    const std::string path = "\\WMERAKOND\\BUCH\\..\\..\\boot.ini";
                    catalog[entry_at(2) + 1] = static_cast<std::uint8_t>(path.size());
                    std::copy(path.begin(), path.end(), catalog.begin() + entry_at(2) + 2);
                  },
                  "is not a file of the data folder"},
        // Windows strips the dot: PP.DAT's records would be written over STAMM.DAT's.
        SetDamage{"PathEndingInADot",
                  [](ByteVector& catalog, ByteVector&) {
                    const std::string path = "\\WMERAKOND\\BUCH\\STAMM.DAT.";
                    catalog[entry_at(2) + 1] = static_cast<std::uint8_t>(path.size());
                    std::copy(path.begin(), path.end(), catalog.begin() + entry_at(2) + 2);
                  },
                  "is not a file of the data folder"},
        SetDamage{"RecordCountPastTheBlock",
                  [](ByteVector&, ByteVector& data) {
                    data[0] = 0xFF;  // STAMM.DAT's block: 65280 records
                  },
                  "entry 1 (\\WMERAKOND\\BUCH\\STAMM.DAT): block 1"},
        SetDamage{"EmptyBlock",
                  [](ByteVector&, ByteVector& data) {
                    data[block_size] = 0;  // PP.DAT's block: record count 0
                    data[block_size + 1] = 0;
                  },
                  "record count 0"},
        SetDamage{"FileCountAboveFifty", [](ByteVector& catalog, ByteVector&) { catalog[0] = 51; },
                  "file count 51 is outside the format"},
        SetDamage{"CatalogCutShort", [](ByteVector& catalog, ByteVector&) { catalog.resize(2000); },
                  "catalog ends early: 2000 of 2408 bytes"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BackupKit, ListShowsEachSetWithItsFiles) {
  ASSERT_EQ(create({"--number", "12345"}).status, 0);
  write_file_bytes(sets() / "MKN00003.001", {});  // a set without its catalog
  const auto r = run_kit({"backup", "list", sets().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("MKN00003  set 3  incomplete: no .W01 file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MKN12345  set 12345  15 files  15 blocks"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\\WMERAKOND\\BUCH\\KASSE.DAT"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace mk::test
