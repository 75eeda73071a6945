#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "formats/backup_format.h"

namespace mk {
namespace {

using ByteVector = std::vector<std::uint8_t>;

ByteVector record_with(std::size_t size, std::vector<std::pair<std::size_t, std::uint8_t>> set) {
  ByteVector r(size, 0);
  for (auto [at, value] : set) r[at] = value;
  return r;
}

// The block writer of a backup run over one file: the blocks exactly as they land in the .001.
class BlockWriter {
 public:
  BlockWriter()
      : buffer_(work_buffer_size), builder_(WorkBuffer(buffer_.data(), work_buffer_size)) {}

  std::vector<ByteVector> save_file(const std::vector<ByteVector>& records, std::size_t record_size,
                                    bool header_record) {
    std::vector<ByteVector> blocks;
    EXPECT_TRUE(builder_.begin_file(record_size, header_record).ok());
    for (const auto& r : records) {
      if (!builder_.has_room()) {
        blocks.emplace_back(builder_.block().begin(), builder_.block().end());
        builder_.begin_next_block();
      }
      const auto added = builder_.add(r);
      EXPECT_TRUE(added.ok()) << added.error().message;
    }
    if (!builder_.empty()) blocks.emplace_back(builder_.block().begin(), builder_.block().end());
    return blocks;
  }
  BlockBuilder& builder() { return builder_; }

 private:
  ByteVector buffer_;
  BlockBuilder builder_;
};

std::vector<ByteVector> restore_file(const std::vector<ByteVector>& blocks,
                                     std::size_t record_size) {
  std::vector<ByteVector> records;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    auto reader = BlockReader::open(blocks[b], b + 1, record_size);
    EXPECT_TRUE(reader.ok()) << reader.error().message;
    if (!reader) break;
    ByteVector record(record_size);
    while (reader.value().next(record)) records.push_back(record);
  }
  return records;
}

std::uint16_t be16(const ByteVector& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

TEST(BackupConstants, TableHoldsTheFifteenDataFiles) {
  const auto used = std::count_if(data_file_table.begin(), data_file_table.end(),
                                  [](const DataFileEntry& e) { return !e.file_name.empty(); });
  EXPECT_EQ(used, 15);
  EXPECT_EQ(data_file_table[0].file_name, master_file_name);
  EXPECT_EQ(data_file_table[2].record_size, 62816);
  EXPECT_EQ(data_file_table[10].header_record, 1);
  EXPECT_EQ(data_file_table[14].required, 0);
  for (const auto& e : data_file_table) {
    EXPECT_LE(e.file_name.size(), 12u);
    EXPECT_LE(e.record_size, block_record_size_limit);
  }
}

struct LengthCase {
  const char* what;
  ByteVector record;
  bool header;
  std::size_t length;
};

TEST(EncodedLength, DropsTrailingZerosKeepsThreeAndTheHeaderFourteen) {
  const std::vector<LengthCase> cases{
      {"all zero", ByteVector(1106, 0), false, 3},
      {"first byte only", record_with(1106, {{0, 1}}), false, 3},
      {"fifth byte", record_with(1106, {{4, 7}}), false, 5},
      {"last byte of STAMM.DAT", record_with(1106, {{1105, 1}}), false, 1106},
      {"header, all zero", ByteVector(87, 0), true, 14},
      {"header, bytes after the 14th", record_with(87, {{14, 1}, {86, 1}}), true, 14},
      {"one-byte record", ByteVector(1, 9), false, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded_length(c.record, c.header), c.length) << c.what;
}

TEST(BlockBuilder, Stores1023WholeSixtyByteRecordsPerBlock) {
  BlockWriter writer;
  const std::vector<ByteVector> records(1024, ByteVector(60, 0x11));
  const auto blocks = writer.save_file(records, 60, false);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(be16(blocks[0], 0), 1023);
  EXPECT_EQ(be16(blocks[1], 0), 1);
  EXPECT_EQ(be16(blocks[0], 2), 60);
  // 2 + 1023 × 62 = 63428 bytes used; 63428 + 60 + 3 > 63488 closed the block.
  EXPECT_EQ(blocks[0][63427], 0x11);
  EXPECT_EQ(blocks[0][63428], 0);
}

TEST(BlockBuilder, RahmenTakesASecondRecordOnlyAfterOneOfAtMost665Bytes) {
  for (const auto& [first_length, shared] : {std::pair{665u, true}, std::pair{666u, false}}) {
    BlockWriter writer;
    const std::vector<ByteVector> records{record_with(62816, {{first_length - 1, 1}}),
                                          ByteVector(62816, 0)};
    const auto blocks = writer.save_file(records, 62816, false);
    EXPECT_EQ(blocks.size(), shared ? 1u : 2u) << first_length;
    EXPECT_EQ(be16(blocks[0], 0), shared ? 2 : 1) << first_length;
    EXPECT_EQ(restore_file(blocks, 62816), records) << first_length;
  }
}

TEST(BlockBuilder, RestoreGivesBackEveryRecordButTheHeaderTail) {
  // BUCHDB.DAT-like: a header record with bytes after the 14th, then records of every shape,
  // enough of them for three blocks.
  std::vector<ByteVector> records{record_with(87, {{0, 5}, {13, 0}, {14, 0xEE}, {86, 1}})};
  for (std::size_t i = 0; i < 4000; ++i) {
    ByteVector r(87, 0);
    for (std::size_t k = 0; k < i % 88; ++k) r[k] = static_cast<std::uint8_t>(i + k + 1);
    records.push_back(r);
  }
  BlockWriter writer;
  const auto blocks = writer.save_file(records, 87, true);
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_EQ(be16(blocks[0], 2), 14);
  auto expected = records;
  std::fill(expected[0].begin() + 14, expected[0].end(), 0);
  EXPECT_EQ(restore_file(blocks, 87), expected);
}

TEST(BlockBuilder, PaddingRepeatsThePreviousBlockBeyondTheFirst10240Bytes) {
  BlockWriter writer;
  std::vector<ByteVector> records(1023, ByteVector(60, 0xAB));
  records.push_back(ByteVector(60, 0));
  const auto blocks = writer.save_file(records, 60, false);
  ASSERT_EQ(blocks.size(), 2u);
  const ByteVector& second = blocks[1];
  EXPECT_EQ(be16(second, 0), 1);
  EXPECT_EQ(be16(second, 2), 3);
  for (std::size_t i = 4; i < block_rezero_size; ++i) ASSERT_EQ(second[i], 0) << i;
  for (std::size_t i = block_rezero_size; i < block_size; ++i)
    ASSERT_EQ(second[i], blocks[0][i]) << i;
  EXPECT_EQ(second[block_size - 100], 0xAB);  // a stale record byte, as the writer leaves it
  // A new file starts from a clean buffer.
  const auto next_file = writer.save_file({ByteVector(60, 0)}, 60, false);
  EXPECT_TRUE(std::all_of(next_file[0].begin() + 7, next_file[0].end(),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST(BlockBuilder, RefusesRecordSizesABlockCannotHold) {
  BlockWriter writer;
  auto& b = writer.builder();
  EXPECT_FALSE(b.begin_file(0, false).ok());
  EXPECT_FALSE(b.begin_file(block_record_size_limit + 1, false).ok());
  ASSERT_TRUE(b.begin_file(block_record_size_limit, false).ok());
  EXPECT_TRUE(b.add(ByteVector(block_record_size_limit, 0xFF)).ok());
  EXPECT_EQ(b.used(), block_size - 1u);
  EXPECT_FALSE(b.has_room());
  EXPECT_FALSE(b.add(ByteVector(block_record_size_limit, 0xFF)).ok());
  EXPECT_EQ(b.record_count(), 1);
  EXPECT_FALSE(b.add(ByteVector(60, 0)).ok());  // not the file's record size
}

TEST(BlockBuilder, ShortRecordsStoreTheirMissingBytesAsZero) {
  BlockWriter writer;
  const auto blocks = writer.save_file({ByteVector(2, 0xCC), ByteVector(2, 0xCC)}, 2, true);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(be16(blocks[0], 2), 14);
  EXPECT_EQ(ByteVector(blocks[0].begin() + 4, blocks[0].begin() + 18),
            record_with(14, {{0, 0xCC}, {1, 0xCC}}));
  EXPECT_EQ(be16(blocks[0], 18), 3);
  EXPECT_EQ(blocks[0][22], 0);
}

TEST(DecodeRecord, ZeroFillsAndDropsBytesBeyondTheRecord) {
  ByteVector record(4, 0xFF);
  decode_record(ByteVector{1, 2}, record);
  EXPECT_EQ(record, (ByteVector{1, 2, 0, 0}));
  decode_record(ByteVector{5, 6, 7, 8, 9, 10}, record);
  EXPECT_EQ(record, (ByteVector{5, 6, 7, 8}));
}

struct DamagedBlock {
  const char* what;
  ByteVector block;
  std::size_t offset;  // in the .001 file, the block being number 3
};

ByteVector block_of(std::vector<std::uint16_t> words, std::size_t size = block_size) {
  ByteVector b(size, 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    b[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
    b[2 * i + 1] = static_cast<std::uint8_t>(words[i]);
  }
  return b;
}

// Small enough for every block of these tests to have room for its records.
constexpr std::size_t any_record_size = 1;

TEST(BlockReader, RefusesDamagedBlocksBeforeHandingOutARecord) {
  const std::size_t base = 2 * block_size;
  const std::vector<DamagedBlock> cases{
      {"all 0xFF", ByteVector(block_size, 0xFF), base + 2},
      {"record count 0", block_of({0, 3}), base},
      {"no record count", ByteVector(1, 1), base},
      {"length runs past", block_of({1, block_size - 3}), base + 2},
      {"count runs past", block_of({2, block_size - 4}), base + block_size},
      {"count runs past the bytes read", block_of({2, 3, 0, 3}, 9), base + 7},
      {"length runs past the bytes read", block_of({1, 10}, 11), base + 2},
  };
  for (const auto& c : cases) {
    const auto reader = BlockReader::open(c.block, 3, any_record_size);
    ASSERT_FALSE(reader.ok()) << c.what;
    EXPECT_EQ(reader.error().offset, c.offset) << c.what << ": " << reader.error().message;
    EXPECT_EQ(reader.error().index, 3u) << c.what;
    EXPECT_EQ(reader.error().message.substr(0, 7), "block 3") << c.what;
    EXPECT_FALSE(check_block(c.block, 3, any_record_size).ok()) << c.what;
  }
}

TEST(BlockReader, TakesBlocksFilledToTheLastByteAndShortBlocksThatHoldTheirRecords) {
  const ByteVector filled = block_of({1, block_size - 4});
  const auto full = BlockReader::open(filled, 1, any_record_size);
  ASSERT_TRUE(full.ok()) << full.error().message;
  auto reader = full.value();
  EXPECT_EQ(reader.next_stored().size(), block_size - 4u);
  EXPECT_TRUE(reader.at_end());
  EXPECT_TRUE(reader.next_stored().empty());
  EXPECT_TRUE(check_block(block_of({2, 3, 0, 0, 0, 3}, 12), 1, any_record_size).ok());
  // A longer buffer counts only up to the block's size.
  EXPECT_FALSE(
      check_block(block_of({1, block_size - 3}, work_buffer_size), 1, any_record_size).ok());
}

// A writer adds a record only while U + R + 3 <= 63488 (U: bytes used). A block with more records
// than that decodes into far more bytes than it holds, up to 2 GB from one block; it is damaged.
TEST(BlockReader, RefusesMoreRecordsThanAWriterPutsIntoABlock) {
  // Records of 60 bytes stored as 3 each: the writer puts 12685 of them into a block, the last
  // beginning at 2 + 5 * 12684 = 63422, where 63422 + 60 + 3 = 63485 still fits.
  auto block_with = [](std::size_t records) {
    ByteVector b(block_size, 0);
    put_u16be(b, 0, static_cast<std::uint16_t>(records));
    for (std::size_t r = 0; r < records; ++r) put_u16be(b, 2 + 5 * r, 3);
    return b;
  };
  EXPECT_TRUE(check_block(block_with(12685), 1, 60).ok());
  const auto refused = BlockReader::open(block_with(12686), 1, 60);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().offset, 2u + 5 * 12685) << refused.error().message;
  // Two empty records of the largest writable size: the second has no room.
  EXPECT_TRUE(check_block(block_of({1, 0}), 1, block_record_size_limit).ok());
  EXPECT_FALSE(check_block(block_of({2, 0, 0}), 1, block_record_size_limit).ok());
  EXPECT_FALSE(check_block(block_of({1, 0}), 1, block_record_size_limit + 1).ok());
}

TEST(SetName, PadsTheNumberToFiveDigits) {
  EXPECT_EQ(set_name(7), "MKN00007");
  EXPECT_EQ(set_name(12345), "MKN12345");
  EXPECT_EQ(set_name(0), "MKN00000");
  EXPECT_EQ(set_name(99999), "MKN99999");
  EXPECT_EQ(set_name(100000), std::nullopt);
  EXPECT_EQ(set_name(-1), std::nullopt);
  EXPECT_EQ(set_name(std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1), std::nullopt);
}

TEST(RecordTotal, CountsEmptyFilesAsOneAndNeverGivesZero) {
  std::vector<std::uint64_t> fifteen(15, 16);
  fifteen[0] = 250 - 14 * 16;
  EXPECT_EQ(record_total(fifteen), 2);
  EXPECT_EQ(record_total({}), 1);
  EXPECT_EQ(record_total(std::vector<std::uint64_t>(15, 0)), 1);
  EXPECT_EQ(record_total(std::vector<std::uint64_t>{199, 0}), 2);  // the empty file counts
  EXPECT_EQ(record_total(std::vector<std::uint64_t>{6553599}), 65535);
  EXPECT_EQ(record_total(std::vector<std::uint64_t>{6553600}), 65535);
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(record_total(std::vector<std::uint64_t>{most, most}), 65535);
}

TEST(BackupCounter, EncodesLittleEndianAndRoundTrips) {
  const BackupCounter c{258, {-1, 2, 3, 4, 0x01020304}};
  std::array<std::uint8_t, backup_counter_size> bytes{};
  encode_backup_counter(c, bytes);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[4], 0xFF);
  EXPECT_EQ(bytes[20], 4);
  EXPECT_EQ(bytes[23], 1);
  EXPECT_EQ(decode_backup_counter(bytes), c);
}

TEST(BackupCounter, UpdateShiftsTheTagsAndWrapsAt9998AsWritten) {
  constexpr auto top = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases{
      {0, 1},        {9997, 9998}, {9998, 1},
      {9999, 10000}, {-5, -4},     {top, std::numeric_limits<std::int32_t>::min()}};
  for (const auto& [stored, next] : cases) {
    BackupCounter c{stored, {1, 2, 3, 4, 5}};
    update_backup_counter(c, 77);
    EXPECT_EQ(c.last_set_number, next) << stored;
    EXPECT_EQ(c.tag_history, (std::array<std::int32_t, 5>{2, 3, 4, 5, 77}));
  }
}

SetCatalog full_catalog() {
  SetCatalog c;
  c.backup_tag = -5;
  c.record_total = 0x0102;
  for (const auto& e : data_file_table) {
    if (e.file_name.empty()) continue;
    c.entries[c.file_count] = catalog_entry_for(e, static_cast<std::uint16_t>(c.file_count * 3));
    ++c.file_count;
  }
  return c;
}

ByteVector catalog_bytes(const SetCatalog& c) {
  ByteVector out(set_catalog_size, 0xEE);
  EXPECT_TRUE(encode_set_catalog(c, std::span<std::uint8_t, set_catalog_size>(out)).ok());
  return out;
}

TEST(SetCatalog, RoundTripsAtItsOffsets) {
  SetCatalog c = full_catalog();
  ASSERT_EQ(c.file_count, 15);
  c.entries[20].path = "left over";  // beyond the count: written as zero
  const ByteVector bytes = catalog_bytes(c);
  EXPECT_EQ(bytes[0], 15);
  EXPECT_EQ(bytes[1], 0xFB);  // -5
  EXPECT_EQ(bytes[4], 0xFF);
  EXPECT_EQ(bytes[5], 0);
  EXPECT_EQ(bytes[6], 2);
  EXPECT_EQ(bytes[7], 1);
  const std::string stamm = "\\WMERAKOND\\BUCH\\STAMM.DAT";
  EXPECT_EQ(bytes[8 + 1], stamm.size());
  EXPECT_EQ(std::string(bytes.begin() + 10, bytes.begin() + 10 + 25), stamm);
  const std::size_t buchdb = 8 + 48 * 10;
  EXPECT_EQ(bytes[buchdb + 43], 1);
  EXPECT_EQ(bytes[buchdb + 44], 87);
  EXPECT_EQ(bytes[buchdb + 46], 30);
  EXPECT_TRUE(
      std::all_of(bytes.begin() + 8 + 48 * 15, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  const auto decoded = decode_set_catalog(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  c.entries[20] = {};
  EXPECT_EQ(decoded.value(), c);
  EXPECT_TRUE(check_set_catalog(decoded.value()).ok());
}

TEST(SetCatalog, RefusesDamagedCatalogs) {
  const ByteVector good = catalog_bytes(full_catalog());
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    std::size_t index;
  };
  for (const Case& c : {Case{"file count 51", 0, 51, 0}, Case{"file count 255", 0, 255, 0},
                        Case{"path length 41", 8 + 48 * 2 + 1, 41, 3}}) {
    ByteVector bytes = good;
    bytes[c.at] = c.value;
    const auto decoded = decode_set_catalog(bytes);
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_EQ(decoded.error().index, c.index) << c.what;
    EXPECT_EQ(decoded.error().offset, c.at) << c.what;
  }
  EXPECT_FALSE(decode_set_catalog(Bytes(good).first(set_catalog_size - 1)).ok());

  for (std::uint16_t size :
       {std::uint16_t{0}, std::uint16_t{block_size + 1}, std::uint16_t{0xFFFF}}) {
    SetCatalog c = full_catalog();
    c.entries[4].record_size = size;
    const auto checked = check_set_catalog(c);
    ASSERT_FALSE(checked.ok()) << size;
    EXPECT_EQ(checked.error().index, 5u);
    EXPECT_EQ(checked.error().offset, 8 + 48 * 4 + 44u);
  }
  SetCatalog largest = full_catalog();
  largest.entries[4].record_size = block_size;
  EXPECT_TRUE(check_set_catalog(largest).ok());

  SetCatalog escaping = full_catalog();
  escaping.entries[14].path = "..\\x";
  const auto checked = check_set_catalog(escaping);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().index, 15u);
  EXPECT_NE(checked.error().message.find("..\\x"), std::string::npos);

  SetCatalog too_many;
  too_many.file_count = 51;
  ByteVector out(set_catalog_size);
  EXPECT_FALSE(encode_set_catalog(too_many, std::span<std::uint8_t, set_catalog_size>(out)).ok());
}

TEST(SetCatalog, AcceptsOnlyPlainFilesOfTheDataFolder) {
  for (const char* path : {"\\WMERAKOND\\BUCH\\STAMM.DAT", "\\wmerakond\\buch\\stamm.dat",
                           "\\WMERAKOND\\BUCH\\BUCHDB.IX1", "\\WMERAKOND\\BUCH\\..x"})
    EXPECT_TRUE(catalog_path_is_plain_data_file(path)) << path;
  for (const char* path :
       {"", "..\\x", "\\WMERAKOND\\BUCH\\", "\\WMERAKOND\\BUCH\\SUB\\X.DAT",
        "\\WMERAKOND\\BUCH\\..\\x", "\\WMERAKOND\\BUCH\\..", "\\WMERAKOND\\BUCH\\.",
        "\\WMERAKOND\\BUCH\\ ", "\\WMERAKOND\\BUCH\\a/b", "C:\\WMERAKOND\\BUCH\\STAMM.DAT",
        "\\WMERAKOND\\BUCH\\STAMM.DAT:x", "\\WMERAKOND\\TDB\\text.txt", "\\WMERAKOND\\BUCHX",
        "\\WMERAKOND\\BUCH\\CON", "\\WMERAKOND\\BUCH\\nul.dat", "\\WMERAKOND\\BUCH\\*.DAT",
        "\\WMERAKOND\\BUCH\\STAMM.DAT.", "\\WMERAKOND\\BUCH\\PP.DAT "})
    EXPECT_FALSE(catalog_path_is_plain_data_file(path)) << path;
}

}  // namespace
}  // namespace mk
