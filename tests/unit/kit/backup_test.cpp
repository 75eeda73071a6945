#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "backup/backup_format.h"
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
    std::vector<std::string> args{"backup", "create", "--data", data().string(), "--out",
                                  sets().string()};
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

// Restored files go over the files already there as a copy would: under the name they have (in
// any case), and into the file itself where it has a second name.
TEST_F(BackupKit, RestoreWritesOverExistingFilesUnderTheirNamesAndIntoTheirLinks) {
  ASSERT_EQ(create({"--number", "0"}).status, 0);
  const ByteVector data_before = read_file_bytes(data() / "KASSE.DAT");
  fs::create_directories(restored());
  write_file_bytes(restored() / "stamm.dat", ByteVector{1, 2, 3});
  write_file_bytes(dir_ / "elsewhere.dat", ByteVector{4, 5, 6});
  fs::create_hard_link(dir_ / "elsewhere.dat", restored() / "KASSE.DAT");

  const auto run = restore("MKN00000.W01");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(restored()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(std::count(names.begin(), names.end(), "stamm.dat"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "STAMM.DAT"), 0);
  EXPECT_EQ(read_file_bytes(restored() / "stamm.dat"), written_["STAMM.DAT"]);
  EXPECT_EQ(read_file_bytes(dir_ / "elsewhere.dat"), written_["KASSE.DAT"]);
  EXPECT_EQ(read_file_bytes(data() / "KASSE.DAT"), data_before) << "the backup only read it";
}

TEST_F(BackupKit, NumbersFollowTheSetsOfTheFolderAndNeverOverwriteOne) {
  ASSERT_EQ(create().status, 0);
  ASSERT_EQ(create().status, 0);
  EXPECT_TRUE(fs::exists(sets() / "MKN00001.001"));
  EXPECT_TRUE(fs::exists(sets() / "MKN00002.001"));

  const auto again = create({"--number", "2"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("MKN00002 exists already"), std::string::npos) << again.err;
  EXPECT_EQ(create({"--number", "100000"}).status, 2);
}

TEST_F(BackupKit, AMissingRequiredFileLeavesNoSetBehind) {
  fs::remove(data() / "stamm.dat");
  const auto r = create();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("STAMM.DAT is missing; the backup needs it"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(sets()));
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
  EXPECT_FALSE(fs::exists(restored()));
}

constexpr std::size_t entry_at(std::size_t k) { return 8 + 48 * (k - 1); }

INSTANTIATE_TEST_SUITE_P(
    Kit, BackupDamage,
    ::testing::Values(
        SetDamage{"DataShorterThanItsBlocks",
                  [](ByteVector&, ByteVector& data) { data.resize(data.size() - block_size); },
                  "bytes; the catalog's 15 blocks need"},
        SetDamage{"DataAfterTheLastBlock", [](ByteVector&, ByteVector& data) { data.push_back(1); },
                  "1 bytes after the last of the catalog's blocks"},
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
        // The module's restore would take this block and drop the record's last byte.
        SetDamage{"RecordLongerThanItsSize",
                  [](ByteVector&, ByteVector& data) {
                    const std::size_t pp = block_size;  // PP.DAT's block, 1198-byte records
                    data[pp] = 0;
                    data[pp + 1] = 1;
                    data[pp + 2] = 1199 >> 8;
                    data[pp + 3] = 1199 & 0xFF;
                  },
                  "1199 bytes stored for a record of 1198"},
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
