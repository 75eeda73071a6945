// The window-free backup and restore: the round trip of every kind of record, the all-or-nothing
// restore of damaged sets, and the numbering of new sets.
#include "backup/backup_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "text/endian.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
using test::DataFiles;
using test::read_file_bytes;
using test::write_file_bytes;

// Adds to the backup fixture two helpers that find a set's files in the WSICH-MERAKOND folder of a
// host drive and decode its catalog, so tests can check what a run reports against the files it
// wrote.
class BackupRunTest : public test::BackupFixture {
 protected:
  // The set's two files on the host.
  fs::path set_path(char drive, std::int32_t number, std::string_view extension) const {
    // The result of set_name is dereferenced, so the number must be one that set_name gives a name
    // for; the extension picks the catalog (".W01") or the data file (".001").
    return host_path(drive, "WSICH-MERAKOND/" + *set_name(number) + std::string(extension));
  }
  SetCatalog catalog_of(char drive, std::int32_t number) const {
    const auto decoded = decode_set_catalog(read_file_bytes(set_path(drive, number, ".W01")));
    // A catalog that does not decode fails the test here and yields an empty SetCatalog, so later
    // comparisons fail instead of reading a bad value.
    EXPECT_TRUE(decoded.ok());
    return decoded.ok() ? decoded.value() : SetCatalog{};
  }
};

TEST_F(BackupRunTest, ARestoreGivesBackEveryFileExceptTheHeaderRecordsTails) {
  const DataFiles saved = sample_data(7, 3000);
  int steps = 0;
  std::int32_t total = 0;
  RunEvents events;
  events.progress_total = [&](std::int32_t t) { total = t; };
  events.progress_step = [&] { ++steps; };
  put_data(saved);
  const RunResult made = create_backup_set(set_folder_on('D'), 3, 0, events);
  ASSERT_TRUE(made.ok) << made.problem;
  EXPECT_EQ(made.catalog, catalog_of('D', 3));
  EXPECT_EQ(made.catalog.file_count, 15);
  // 3000 + 13 * 4 records, ERRTEXT.DAT counting as 1.
  EXPECT_EQ(total, 30);
  // The backup takes one step more than the 3000 + 13 * 4 = 3052 record steps; the restore below,
  // with steps reset to 0, must take exactly the 3052.
  EXPECT_EQ(steps, 1 + 3000 + 13 * 4);
  // The data file holds exactly the blocks the used entries name, so the sum of their block counts
  // times block_size is its size.
  std::size_t blocks = 0;
  for (const CatalogEntry& e : made.catalog.used()) blocks += e.block_count;
  EXPECT_EQ(fs::file_size(set_path('D', 3, ".001")), blocks * block_size);
  EXPECT_EQ(made.catalog.entries[2].block_count, 2);  // RAHMEN.DAT: the 600-byte record shares
  EXPECT_EQ(made.catalog.entries[14].block_count, 0);  // ERRTEXT.DAT

  // Emptying the live folder first means the final comparison can only pass if the restore wrote
  // every file back.
  for (const auto& entry : fs::directory_iterator(host_path('C', "WMERAKOND/BUCH")))
    fs::remove(entry.path());
  steps = 0;
  const RunResult restored = restore_backup_set(set_folder_on('D'), 3, events);
  ASSERT_TRUE(restored.ok) << restored.problem;
  EXPECT_EQ(steps, 3000 + 13 * 4);
  // The comparison is with as_restored(saved), not saved, because the header records' tails do not
  // come back.
  EXPECT_EQ(data_on_disk(), test::as_restored(saved));
}

TEST_F(BackupRunTest, ARestoreReplacesLiveFilesAndLeavesNoStagingFile) {
  make_set('D', 1, sample_data(1));
  DataFiles live = sample_data(2);
  live["OTHER.DAT"] = {1, 2, 3};  // not in the set: left alone
  put_data(live);
  ASSERT_TRUE(restore_backup_set(set_folder_on('D'), 1, {}).ok);
  DataFiles expected = test::as_restored(sample_data(1));
  expected["OTHER.DAT"] = {1, 2, 3};
  // data_on_disk takes in the whole folder, so a staging file left behind would fail this
  // comparison as well.
  EXPECT_EQ(data_on_disk(), expected);
}

// After a power loss the renames may be on the medium but data written just before them not:
// every decoded file and the commit record are written through before the first live file moves.
TEST_F(BackupRunTest, ARestoreWritesItsDataThroughBeforeItMovesALiveFile) {
  make_set('D', 1, sample_data(1));
  put_data(sample_data(2));
  FaultPlatform& log = faults();
  ASSERT_TRUE(restore_backup_set(set_folder_on('D'), 1, {}).ok);

  // The platform log holds every operation of the restore in order; only the flushes before the
  // first rename are collected.
  const auto& calls = log.log();
  const auto first_rename = std::find_if(calls.begin(), calls.end(),
                                         [](const OpRecord& c) { return c.op == op::rename; });
  ASSERT_NE(first_rename, calls.end());
  std::vector<std::string> flushed;
  for (auto c = calls.begin(); c != first_rename; ++c)
    if (c->op == op::flush) flushed.push_back(c->path);
  // Expected: each entry's staging file, numbered from 1 in catalog order, then the commit record
  // as number 0, all with the "C:" drive the log's paths carry. The vectors must match exactly, so
  // a missing, extra or reordered flush fails.
  std::vector<std::string> expected;
  for (std::size_t k = 1; k <= catalog_of('D', 1).file_count; ++k)
    expected.push_back("C:" + staging_file_path(k));
  expected.push_back("C:" + staging_file_path(0));  // the commit record
  EXPECT_EQ(flushed, expected);
}

// A set made from sample data, damaged in its catalog or its data file before the restore.
struct Damage {
  // Becomes the test name, so it must be unique and a valid identifier.
  const char* name;
  // Edits the set's bytes in memory; the test writes them back to the host afterwards.
  std::function<void(std::vector<std::uint8_t>& catalog, std::vector<std::uint8_t>& data)> apply;
};

// Catalog layout the edits rely on: byte 0 holds the file count and 48-byte entries start at
// offset 8, so entry 3 starts at 104; within an entry, +1 is the path length, +2 the path text,
// +44 the record size and +46 the block count, both little-endian 16-bit.
constexpr std::size_t entry_at(std::size_t k) { return 8 + 48 * (k - 1); }  // 1-based

// Only the length byte and the new text are written; old path bytes past the new length stay as
// they were.
void put_path(std::vector<std::uint8_t>& catalog, std::size_t k, const std::string& path) {
  catalog[entry_at(k) + 1] = static_cast<std::uint8_t>(path.size());
  std::copy(path.begin(), path.end(), catalog.begin() + static_cast<long>(entry_at(k) + 2));
}

// In the data file a block starts with a big-endian 16-bit record count followed by a record
// length; block_size * 2 is where the third block starts.
const Damage damages[] = {
    {"FileCountAbove50", [](auto& c, auto&) { c[0] = 51; }},
    {"PathLengthAbove40", [](auto& c, auto&) { c[entry_at(2) + 1] = 41; }},
    {"RecordSizeZero", [](auto& c, auto&) { put_u16le(c, entry_at(3) + 44, 0); }},
    {"RecordSizeAboveBlockSize", [](auto& c, auto&) { put_u16le(c, entry_at(3) + 44, 63489); }},
    {"PathInAnotherFolder", [](auto& c, auto&) { put_path(c, 2, "\\WMERAKOND\\TDB\\PP.DAT"); }},
    {"PathWithAFolderPart", [](auto& c, auto&) { put_path(c, 2, "\\WMERAKOND\\BUCH\\..\\X.DAT"); }},
    {"PathWithADrive", [](auto& c, auto&) { put_path(c, 2, "C:\\WMERAKOND\\BUCH\\PP.DAT"); }},
    {"PathOfADevice", [](auto& c, auto&) { put_path(c, 2, "\\WMERAKOND\\BUCH\\NUL.DAT"); }},
    {"PathOfAStagingFile", [](auto& c, auto&) { put_path(c, 2, "\\WMERAKOND\\BUCH\\~mkr01.tmp"); }},
    // Windows strips the dot or blank and writes the file of entry 1 or 2 a second time.
    {"PathEndingInADot", [](auto& c, auto&) { put_path(c, 3, "\\WMERAKOND\\BUCH\\STAMM.DAT."); }},
    {"PathEndingInABlank", [](auto& c, auto&) { put_path(c, 3, "\\WMERAKOND\\BUCH\\PP.DAT "); }},
    {"RecordCountZero", [](auto&, auto& d) { put_u16be(d, block_size * 2, 0); }},
    {"RecordCountPastTheBlock", [](auto&, auto& d) { put_u16be(d, block_size * 2, 0xFFFF); }},
    {"RecordLengthPastTheBlock", [](auto&, auto& d) { put_u16be(d, block_size * 2 + 2, 0xFFFF); }},
    // Empty records, one more than a writer of STAMM.DAT's records has room for in a block: some
    // 34 MB of records from one block, were it decoded.
    {"MoreRecordsThanAWriterPutsIntoABlock",
     [](auto& c, auto& d) {
       // r is the record size of entry 1, STAMM.DAT; records exceeds by one the count the comment
       // above calls a writer's room.
       const std::size_t r = get_u16le(c, entry_at(1) + 44);
       const std::size_t records = (block_size - r - 5) / 2 + 2;
       // Zeroing the count and a 2-byte length per record makes every record empty; the count then
       // goes into the first two bytes of the first block and has to fit in 16 bits.
       std::fill_n(d.begin(), 2 + 2 * records, std::uint8_t{0});
       put_u16be(d, 0, static_cast<std::uint16_t>(records));
     }},
    {"FewerBlocksThanTheCatalogNames", [](auto&, auto& d) { d.resize(d.size() - block_size); }},
    {"DataFileEndsInTheFirstBlock", [](auto&, auto& d) { d.resize(1); }},
    {"LastFileHasMoreBlocksThanTheDataFile",
     [](auto& c, auto&) { put_u16le(c, entry_at(14) + 46, 9); }},
};

class DamagedSetTest : public BackupRunTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSetTest, FailsWithoutTouchingTheLiveFiles) {
  make_set('D', 1, sample_data(1));
  auto catalog = read_file_bytes(set_path('D', 1, ".W01"));
  auto data = read_file_bytes(set_path('D', 1, ".001"));
  // Both files are edited in memory and written back, so each damage reaches the restore through
  // the files on the host.
  GetParam().apply(catalog, data);
  write_file_bytes(set_path('D', 1, ".W01"), catalog);
  write_file_bytes(set_path('D', 1, ".001"), data);
  // The live data differs from the set's, so finding it unchanged shows that no file was replaced.
  const DataFiles live = sample_data(2);
  put_data(live);

  const RunResult r = restore_backup_set(set_folder_on('D'), 1, {});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.problem.empty());
  EXPECT_EQ(data_on_disk(), live);  // STAMM.DAT included, and no staging file left
}

// Each instance is named after its Damage, so a failure names the damage.
INSTANTIATE_TEST_SUITE_P(Sets, DamagedSetTest, ::testing::ValuesIn(damages),
                         [](const ::testing::TestParamInfo<Damage>& p) {
                           return std::string(p.param.name);
                         });

// A set replaces the files it names and no other: a set without STAMM.DAT leaves the live one.
struct PartialSet {
  const char* name;
  // Edits only the catalog; the data file stays as make_set wrote it.
  std::function<void(std::vector<std::uint8_t>& catalog)> change;
  // Maps the restored sample data and the live data to what must be on disk afterwards.
  std::function<DataFiles(DataFiles set, DataFiles live)> expected;
};

const PartialSet partial_sets[] = {
    {"MasterFileUnderAnotherName",
     [](auto& c) { put_path(c, 1, "\\WMERAKOND\\BUCH\\STAMM.OLD"); },
     [](DataFiles set, DataFiles live) {
       // With entry 1 renamed, the set's master data lands in STAMM.OLD while the live STAMM.DAT
       // stays.
       set["STAMM.OLD"] = set.at("STAMM.DAT");
       set["STAMM.DAT"] = live.at("STAMM.DAT");
       return set;
     }},
    {"NoFilesAtAll", [](auto& c) { c[0] = 0; }, [](DataFiles, DataFiles live) { return live; }},
};

class PartialSetTest : public BackupRunTest, public ::testing::WithParamInterface<PartialSet> {};

TEST_P(PartialSetTest, ReplacesOnlyTheFilesItNames) {
  make_set('D', 1, sample_data(1));
  auto catalog = read_file_bytes(set_path('D', 1, ".W01"));
  GetParam().change(catalog);
  write_file_bytes(set_path('D', 1, ".W01"), catalog);
  const DataFiles live = sample_data(2);
  put_data(live);

  const RunResult r = restore_backup_set(set_folder_on('D'), 1, {});
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(data_on_disk(), GetParam().expected(test::as_restored(sample_data(1)), live));
}

INSTANTIATE_TEST_SUITE_P(Sets, PartialSetTest, ::testing::ValuesIn(partial_sets),
                         [](const ::testing::TestParamInfo<PartialSet>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(BackupRunTest, ACatalogShorterThanOneRecordDoesNotOpen) {
  make_set('D', 1, sample_data(1));
  auto catalog = read_file_bytes(set_path('D', 1, ".W01"));
  // At 2407 bytes the catalog is shorter than one catalog record: set 1 then opens with code 100
  // and leaves data closed, while set 9, never made, gives 2, so the two cases stay apart.
  catalog.resize(2407);
  write_file_bytes(set_path('D', 1, ".W01"), catalog);
  TypedFile data;
  CatalogRecord record{};
  EXPECT_EQ(open_backup_set(set_folder_on('D'), "MKN00001", data, record), 100);
  EXPECT_FALSE(data.is_open());
  EXPECT_EQ(open_backup_set(set_folder_on('D'), "MKN00009", data, record), 2);
}

TEST_F(BackupRunTest, ABackupThatFailsRemovesItsSetFiles) {
  put_data(sample_data(1));
  // The backup hits a required file that is missing: the event names it once, the run fails with
  // io_code 2, and no set file remains on D.
  fs::remove(data_path("ABSCH.DAT"));
  std::vector<std::string> missing;
  RunEvents events;
  events.required_file_missing = [&](std::string_view name) { missing.emplace_back(name); };
  const RunResult r = create_backup_set(set_folder_on('D'), 4, 0, events);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.io_code, 2);
  EXPECT_EQ(missing, std::vector<std::string>{"ABSCH.DAT"});
  EXPECT_TRUE(set_files('D').empty());
}

TEST_F(BackupRunTest, TheSetNumberAndTheCounterAgreeAcrossTheWrap) {
  struct Case {
    std::int32_t stored;
    std::int32_t next;
  };
  // Stored numbers 0 to 9997 are followed by the next one; 9998 and anything outside that range,
  // such as -4 or 123456, wrap to 1.
  for (const Case c : {Case{0, 1}, Case{6, 7}, Case{9997, 9998}, Case{9998, 1}, Case{-4, 1},
                       Case{123456, 1}}) {
    SCOPED_TRACE(c.stored);
    BackupCounter counter;
    counter.last_set_number = c.stored;
    counter.tag_history = {1, 2, 3, 4, 5};
    EXPECT_EQ(next_set_number(counter), c.next);
    // count_backup stores the number and pushes tag 9 onto the history while dropping the oldest
    // tag: {1,2,3,4,5} becomes {2,3,4,5,9}.
    count_backup(counter, next_set_number(counter), 9);
    EXPECT_EQ(counter.last_set_number, c.next);
    EXPECT_EQ(counter.tag_history, (std::array<std::int32_t, 5>{2, 3, 4, 5, 9}));
  }
}

}  // namespace
}  // namespace mk
