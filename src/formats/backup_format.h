// The backup set and its neighbours: the constant record, the table of the application's data
// files, the counter file, set names, the catalog (.W01) and the data blocks (.001).
//
// A data block is exactly block_size bytes: a big-endian record count, then each record as a
// big-endian length L and the first L bytes of the record (trailing zeros dropped, at least 3; the
// header record of some files keeps just its first 14 bytes), then padding without meaning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/format_result.h"
#include "formats/product_files.h"
#include "text/endian.h"
#include "text/short_string.h"

namespace mk {

// The constant record (its names in formats/product_files.h).
inline constexpr std::uint16_t block_size = 63488;

// The record buffer and the block buffer of a backup or restore run.
inline constexpr std::size_t work_buffer_size = 64512;
static_assert(block_size <= work_buffer_size);

struct DataFileEntry {
  std::string_view file_name;  // empty: a free slot
  std::uint16_t record_size = 0;
  std::uint8_t header_record = 0;  // 1: only the first 14 bytes of the first record are saved
  std::uint8_t required = 0;       // 0: a missing file is created empty and saved as empty
};

inline constexpr std::size_t data_file_table_size = 50;

inline constexpr std::array<DataFileEntry, data_file_table_size> data_file_table{{
    {"STAMM.DAT", 1106, 0, 1},
    {"PP.DAT", 1198, 0, 1},
    {"RAHMEN.DAT", 62816, 0, 1},
    {"KASSE.DAT", 60, 0, 1},
    {"EIN.DAT", 60, 0, 1},
    {"AUS.DAT", 60, 0, 1},
    {"MWST.DAT", 701, 0, 1},
    {"ABSCH.DAT", 11601, 0, 1},
    {"PLANEIN.DAT", 380, 0, 1},
    {"PLANAUS.DAT", 380, 0, 1},
    {"BUCHDB.DAT", 87, 1, 1},
    {"BUCHDB.IX1", 243, 1, 1},
    {"BUCHDB.IX2", 229, 1, 1},
    {"BUCHDB.IX3", 327, 1, 1},
    {"ERRTEXT.DAT", 266, 0, 0},
}};

// The counter file: one 24-byte record.
inline constexpr std::size_t backup_counter_size = 24;

struct BackupCounter {
  std::int32_t last_set_number = 0;
  std::array<std::int32_t, 5> tag_history{};  // oldest first

  friend bool operator==(const BackupCounter&, const BackupCounter&) = default;
};

BackupCounter decode_backup_counter(std::span<const std::uint8_t, backup_counter_size> in);
void encode_backup_counter(const BackupCounter& counter,
                           std::span<std::uint8_t, backup_counter_size> out);
// After a successful backup: the history moves up and takes backup_tag as its newest entry; the
// set number goes up by one, and a stored 9998 restarts at 0 first, so the counter runs 1..9998.
// (The backup names its new set by next_set_number, backup_run.h, so that the set written and
// the counter agree across the wrap.) A damaged counter at the top of the 32-bit range wraps
// instead of overflowing.
void update_backup_counter(BackupCounter& counter, std::int32_t backup_tag);

// "MKN" and the number with leading zeros to five digits (7 -> MKN00007). Only 0..99999 have a
// name: the listing of sets reads the number back from the 4th to the 8th character, so a longer
// name (or a sign) would be listed as another set or not at all.
inline constexpr std::int64_t set_number_limit = 99999;
std::optional<std::string> set_name(std::int64_t number);
// The listing of sets keeps numbers in 16 bits: a set above this number is never listed, so
// never offered for a restore.
inline constexpr std::int64_t listed_set_number_limit = 0xFFFF;

// The catalog (.W01): one 2408-byte record.
inline constexpr std::size_t set_catalog_size = 2408;
inline constexpr std::size_t catalog_entry_size = 48;
inline constexpr std::size_t catalog_entry_limit = 50;
inline constexpr std::size_t catalog_path_capacity = 40;

struct CatalogEntry {
  ShortString<catalog_path_capacity> path;  // data_folder + file name, no drive
  std::uint8_t header_record = 0;
  std::uint16_t record_size = 0;
  std::uint16_t block_count = 0;  // 0 for a file without records

  friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

struct SetCatalog {
  std::uint8_t file_count = 0;  // entries 1..file_count are in use
  std::int32_t backup_tag = 0;
  std::uint16_t record_total = 0;  // progress denominator: records saved div 100, at least 1
  std::array<CatalogEntry, catalog_entry_limit> entries{};

  std::span<const CatalogEntry> used() const { return std::span(entries).first(file_count); }
  friend bool operator==(const SetCatalog&, const SetCatalog&) = default;
};

// The catalog entry that a backup stores for a table entry after saving its blocks.
CatalogEntry catalog_entry_for(const DataFileEntry& file, std::uint16_t block_count);

// Reads the first 2408 bytes. Refuses a shorter input, a file count above 50 and, in a used
// entry, a path length above 40; entries beyond the count are not looked at. What a used entry
// holds is judged by check_catalog_entry.
FormatResult<SetCatalog> decode_set_catalog(Bytes file);
// Entries beyond the count and every reserved byte are written as zero. Refuses a file count
// above 50.
FormatResult<> encode_set_catalog(const SetCatalog& catalog,
                                  std::span<std::uint8_t, set_catalog_size> out);

// data_folder (in any case) followed by a file name without a folder part, that is no '\' or
// '/', no drive or stream (':'), no wildcard or control character, no dot or blank at its end
// (Windows would strip it and write another entry's file) and no device name (CON, NUL, ...).
bool catalog_path_is_plain_data_file(std::string_view path);
// A used entry (1-based) that a restore may write: a plain data file path and a record size
// of 1..block_size.
FormatResult<> check_catalog_entry(const CatalogEntry& entry, std::size_t entry_number);
// check_catalog_entry for every used entry.
FormatResult<> check_set_catalog(const SetCatalog& catalog);

// Records counted for the progress: a file without records counts as 1; the sum div 100, at
// least 1. The field is 16 bits: beyond 6,553,599 records it stays at 65535, which only makes
// the progress bar reach 100 % a little early.
std::uint16_t record_total(std::span<const std::uint64_t> record_counts);

// The data blocks (.001).
inline constexpr std::size_t header_record_stored_length = 14;
inline constexpr std::size_t minimum_stored_length = 3;
// What is zeroed of the block buffer after a block has been written; the rest keeps its bytes.
inline constexpr std::size_t block_rezero_size = 10240;
// The largest record that an empty block (U = 2) has room for: 2 + R + 3 <= block_size.
inline constexpr std::size_t block_record_size_limit = block_size - 5;

// The stored length L of a record: 14 for the header record whatever it holds, else the position
// of the last non-zero byte, at least 3. L may exceed a record shorter than 3 or 14 bytes: the
// missing bytes are stored as zero.
std::size_t encoded_length(Bytes record, bool is_header_record);

using WorkBuffer = std::span<std::uint8_t, work_buffer_size>;

// Fills the blocks of one file at a time in the caller's block buffer, with the writer's exact
// padding: the whole buffer is zeroed when a file begins, only its first 10240 bytes when the next
// block begins, so the padding of a later block may repeat bytes of the one before.
//
//   builder.begin_file(R, header);
//   for each record:
//     if (!builder.has_room()) { write(builder.block()); builder.begin_next_block(); }
//     builder.add(record);
//   if (!builder.empty()) write(builder.block());
class BlockBuilder {
 public:
  explicit BlockBuilder(WorkBuffer buffer) : buffer_(buffer) {}

  // Refuses a record size of 0 or above block_record_size_limit: such records do not fit in a
  // block, and a writer that went on would cut them.
  FormatResult<> begin_file(std::size_t record_size, bool header_record);
  void begin_next_block();
  // Whether a record of the file's full size would still fit: U + R + 3 <= block_size.
  bool has_room() const;
  // Adds the next record of the file (exactly R bytes). Refuses a record of another size and a
  // block without room, leaving the block as it was.
  FormatResult<> add(Bytes record);

  bool empty() const { return record_count_ == 0; }
  std::uint16_t record_count() const { return record_count_; }
  std::size_t used() const { return used_; }
  // The block_size bytes to write.
  Bytes block() const { return Bytes(buffer_).first(block_size); }

 private:
  WorkBuffer buffer_;
  std::size_t record_size_ = 0;
  bool header_pending_ = false;
  std::size_t used_ = 2;
  std::uint16_t record_count_ = 0;
};

// Sets an R-byte record (R = record.size()) to zero and copies the stored bytes to its start;
// stored bytes beyond R are dropped.
void decode_record(Bytes stored, MutableBytes record);

// Walks the records of one data block. The whole block is checked when it is opened, so a damaged
// block is refused before any of its records is handed out (and written). The block may be
// shorter than block_size when the set file ended inside it: only the bytes present count, never
// stale ones of the buffer behind them. block_number (1-based) only names the block in an error.
class BlockReader {
 public:
  // Refuses a record count of 0 (a writer never writes an empty block: the block is damaged), a
  // record count or a record length that runs past the end of the block, and a record that begins
  // where a writer of record_size-byte records had no room for it any more (U + R + 3 > 63488).
  // The last keeps a damaged block from decoding into far more than its size: 31743 empty
  // records would otherwise become 2 GB of 63488-byte records.
  static FormatResult<BlockReader> open(Bytes block, std::size_t block_number,
                                        std::size_t record_size);

  std::uint16_t record_count() const { return record_count_; }
  bool at_end() const { return next_ == record_count_; }
  // The next record's stored bytes (L bytes inside the block); empty at the end.
  Bytes next_stored();
  // The next record decoded into record (see decode_record); false at the end.
  bool next(MutableBytes record);

 private:
  BlockReader(Bytes block, std::uint16_t record_count)
      : block_(block), record_count_(record_count) {}

  Bytes block_;
  std::uint16_t record_count_ = 0;
  std::uint16_t next_ = 0;
  std::size_t pos_ = 2;
};

// BlockReader::open without keeping the reader: whether the block can be restored.
FormatResult<> check_block(Bytes block, std::size_t block_number, std::size_t record_size);

}  // namespace mk
