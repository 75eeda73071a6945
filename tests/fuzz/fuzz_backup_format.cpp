// The backup set codecs without files: the catalog (.W01) decoded, judged and encoded again; the
// data blocks (.001) opened and walked record by record, and the records of every sound block
// written again by the block writer and read back the same; the counter file and set names.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/backup_format.h"
#include "fuzz_support.h"

namespace {

using namespace mk;
using fuzz::Input;

// Input shorter than set_catalog_size must be rejected. Any decoded catalog must encode and decode
// back to an equal value. Only catalogs passing check_set_catalog have their used entries checked:
// record size from 1 to block_size, no ':', '*' or '?' in the path, and no backslash at or after
// data_folder.size().
void catalog_round_trip(Input file) {
  const auto catalog = decode_set_catalog(file);
  if (file.size() < set_catalog_size) MK_FUZZ_CHECK(!catalog);
  if (!catalog) return;
  std::array<std::uint8_t, set_catalog_size> bytes{};
  MK_FUZZ_CHECK(encode_set_catalog(catalog.value(), bytes).ok());
  const auto again = decode_set_catalog(bytes);
  MK_FUZZ_CHECK(again && again.value() == catalog.value());
  if (!check_set_catalog(catalog.value())) return;
  for (const CatalogEntry& e : catalog.value().used()) {
    MK_FUZZ_CHECK(e.record_size >= 1 && e.record_size <= block_size);
    MK_FUZZ_CHECK(e.path.view().find_first_of(":*?") == std::string_view::npos);
    MK_FUZZ_CHECK(e.path.view().find('\\', data_folder.size()) == std::string_view::npos);
  }
}

// The records of a sound block, written again with record size r and read back.
void block_round_trip(const std::vector<std::vector<std::uint8_t>>& records, std::size_t r) {
  // The buffer is static, so it is reused across calls and not allocated per input.
  static std::array<std::uint8_t, work_buffer_size> buffer;
  BlockBuilder builder{WorkBuffer(buffer)};
  if (!builder.begin_file(r, false)) return;
  std::vector<std::uint8_t> decoded(r);
  std::vector<std::vector<std::uint8_t>> written;
  for (const auto& stored : records) {
    // Records are added until the builder reports no room. Only those added are expected back from
    // the reader, in the same order.
    decode_record(stored, decoded);
    if (!builder.has_room()) break;
    MK_FUZZ_CHECK(builder.add(decoded).ok());
    written.push_back(decoded);
  }
  if (builder.empty()) return;
  // A finished block must leave at least one byte of block_size unused.
  MK_FUZZ_CHECK(builder.used() <= block_size - 1);
  // The block is reopened as number 1 with the same record size. It must yield exactly the written
  // records, then be at its end.
  auto reader = BlockReader::open(builder.block(), 1, r);
  MK_FUZZ_CHECK(reader && reader.value().record_count() == written.size());
  for (const auto& expected : written) {
    MK_FUZZ_CHECK(reader.value().next(decoded));
    MK_FUZZ_CHECK(decoded == expected);
  }
  MK_FUZZ_CHECK(reader.value().at_end());
}

void walk_block(Input block, std::size_t number, std::size_t record_size) {
  auto reader = BlockReader::open(block, number, record_size);
  // Opening and check_block must agree on every block, and anything under 2 bytes is refused.
  MK_FUZZ_CHECK(reader.ok() == check_block(block, number, record_size).ok());
  if (block.size() < 2) MK_FUZZ_CHECK(!reader);
  if (!reader) return;
  std::vector<std::vector<std::uint8_t>> records;
  // used starts at 2 and grows by 2 plus each stored length. For example, a 50-byte stored record
  // moves it from 2 to 54. Before each record there must still be room for a full record plus 3
  // bytes.
  std::size_t used = 2;
  while (!reader.value().at_end()) {
    MK_FUZZ_CHECK(used + record_size + 3 <= block_size);
    const Bytes stored = reader.value().next_stored();
    used += 2 + stored.size();
    MK_FUZZ_CHECK(used <= std::min<std::size_t>(block.size(), block_size));
    records.emplace_back(stored.begin(), stored.end());
  }
  // An opened block holds at least one record, and next_stored gives an empty result once the end
  // is reached.
  MK_FUZZ_CHECK(records.size() == reader.value().record_count() && !records.empty());
  MK_FUZZ_CHECK(reader.value().next_stored().empty());
  block_round_trip(records, record_size);
}

void counter_and_names(Input in) {
  if (in.size() < backup_counter_size) return;
  BackupCounter counter =
      decode_backup_counter(std::span<const std::uint8_t, backup_counter_size>(in.data(), 24));
  std::array<std::uint8_t, backup_counter_size> bytes{};
  encode_backup_counter(counter, bytes);
  // Decoding then encoding must reproduce the first backup_counter_size input bytes exactly.
  MK_FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), in.begin()));
  const std::int32_t tag = counter.tag_history[0];
  update_backup_counter(counter, tag);
  // Updating with tag_history[0] must leave that tag at index 4.
  MK_FUZZ_CHECK(counter.tag_history[4] == tag);
  const auto name = set_name(counter.last_set_number);
  // A name exists exactly when last_set_number is between 0 and set_number_limit. It is then 8
  // characters and starts with backup_file_prefix.
  const bool named = counter.last_set_number >= 0 && counter.last_set_number <= set_number_limit;
  MK_FUZZ_CHECK(name.has_value() == named);
  if (name) MK_FUZZ_CHECK(name->size() == 8 && name->starts_with(backup_file_prefix));
  std::vector<std::uint64_t> counts;
  // Up to 50 counts are read from consecutive 8-byte groups, low word first. For example, bytes 01
  // 00 00 00 02 00 00 00 give 0x0000000200000001.
  for (std::size_t i = 0; i + 8 <= in.size() && counts.size() < 50; i += 8)
    counts.push_back(get_u32le(in, i) | std::uint64_t{get_u32le(in, i + 4)} << 32);
  MK_FUZZ_CHECK(record_total(counts) >= 1);
}

}  // namespace

// Input: the .W01 record (2408 bytes), then the .001 file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The catalog and counter checks both read the input from its first byte. Blocks are walked only
  // when bytes follow the catalog.
  const Input in(data, size);
  catalog_round_trip(in);
  counter_and_names(in);
  if (size <= set_catalog_size) return 0;
  // The record size is the little-endian 16-bit value at offset 52, taken modulo block_size, with
  // 0 raised to 1. For example, block_size + 5 gives 5.
  const std::size_t record_size = std::max<std::size_t>(1, get_u16le(in, 8 + 44) % block_size);
  const Input blocks = in.subspan(set_catalog_size);
  // The rest is cut into block_size pieces numbered from 1, and the last piece may be shorter.
  for (std::size_t at = 0, number = 1; at < blocks.size(); at += block_size, ++number)
    walk_block(blocks.subspan(at, std::min<std::size_t>(block_size, blocks.size() - at)), number,
               record_size);
  return 0;
}
