/*
 * Converts the backup set's on-disk records to and from their structs: the counter file, set
 * names, the catalog (.W01) and the data blocks (.001). The catalog is decoded with only
 * structural checks, and check_set_catalog must then judge each used entry before a restore writes
 * files from it. Writing runs through BlockBuilder: begin_file, then has_room and add for each
 * record, with begin_next_block after each written block. Reading runs through BlockReader, whose
 * open walks and validates the whole block before next_stored or next hands out any record; both
 * sides share encoded_length's stored-length rule.
 */
#include "formats/backup_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "text/cp1252.h"
#include "text/file_names.h"

namespace mk {
namespace {

// The history follows the 4-byte set number: 5 entries of 4 bytes fill bytes 4..23, so the record
// is exactly backup_counter_size (4 + 20 = 24).
constexpr std::size_t tag_history_offset = 4;

constexpr std::size_t backup_tag_offset = 1;
constexpr std::size_t record_total_offset = 6;
// Entry 1 starts at 8, entry 50 at 8 + 48 * 49 = 2360, and the one-past-last entry 51 at 2408,
// which the static_assert below ties to set_catalog_size. Byte 5 of the header lies between the
// tag and the record total and is never read.
constexpr std::size_t catalog_entry_offset(std::size_t entry) {  // entry is 1-based
  return 8 + catalog_entry_size * (entry - 1);
}
constexpr std::size_t path_offset = 1;  // in an entry
// Inside an entry: the path's length byte and text, then header_record at 43, record_size at
// 44..45 and block_count at 46..47, ending at the entry's 48th byte.
constexpr std::size_t header_record_offset = 43;
constexpr std::size_t record_size_offset = 44;
constexpr std::size_t entry_block_count_offset = 46;
static_assert(catalog_entry_offset(catalog_entry_limit + 1) == set_catalog_size);
static_assert(path_offset + ShortString<catalog_path_capacity>::stored_size < header_record_offset);

// The prefix plus five digits; set_name pads every number in range to this length.
constexpr std::size_t set_name_length = 8;

}  // namespace

BackupCounter decode_backup_counter(std::span<const std::uint8_t, backup_counter_size> in) {
  BackupCounter c;
  c.last_set_number = get_i32le(in, 0);
  for (std::size_t k = 0; k < c.tag_history.size(); ++k)
    c.tag_history[k] = get_i32le(in, tag_history_offset + 4 * k);
  return c;
}

void encode_backup_counter(const BackupCounter& counter,
                           std::span<std::uint8_t, backup_counter_size> out) {
  put_i32le(out, 0, counter.last_set_number);
  for (std::size_t k = 0; k < counter.tag_history.size(); ++k)
    put_i32le(out, tag_history_offset + 4 * k, counter.tag_history[k]);
}

void update_backup_counter(BackupCounter& counter, std::int32_t backup_tag) {
  // shift_left drops the oldest entry (index 0) and moves the rest one place forward, leaving the
  // last slot free for the new tag.
  std::shift_left(counter.tag_history.begin(), counter.tag_history.end(), 1);
  counter.tag_history.back() = backup_tag;
  // Trace: a stored 9998 becomes 0 here and then 1 below; a stored 5 becomes 6.
  if (counter.last_set_number == 9998) counter.last_set_number = 0;
  counter.last_set_number =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(counter.last_set_number) + 1u);
}

std::optional<std::string> set_name(std::int64_t number) {
  if (number < 0 || number > set_number_limit) return std::nullopt;
  // For 42 this builds the prefix followed by "42", and the loop inserts zeros right after the
  // prefix until there are 8 characters, giving MKN00042; 99999 already has 8 and gets none.
  std::string name = std::string(backup_file_prefix) + std::to_string(number);
  while (name.size() < set_name_length) name.insert(backup_file_prefix.size(), 1, '0');
  return name;
}

CatalogEntry catalog_entry_for(const DataFileEntry& file, std::uint16_t block_count) {
  CatalogEntry e;
  e.path = std::string(data_folder) + std::string(file.file_name);  // cut at 40
  e.header_record = file.header_record;
  e.record_size = file.record_size;
  e.block_count = block_count;
  return e;
}

FormatResult<SetCatalog> decode_set_catalog(Bytes file) {
  if (file.size() < set_catalog_size)
    return format_error({}, 0, file.size(),
                        "catalog ends early: " + std::to_string(file.size()) + " of " +
                            std::to_string(set_catalog_size) + " bytes");
  SetCatalog c;
  // The count is a single byte and may read up to 255; it is refused above 50 before any entry is
  // indexed, so entries[i - 1] below stays inside the array.
  if (file[0] > catalog_entry_limit)
    return format_error({}, 0, 0, outside_the_format("file count", file[0], catalog_entry_limit));
  c.file_count = file[0];
  c.backup_tag = get_i32le(file, backup_tag_offset);
  c.record_total = get_u16le(file, record_total_offset);
  for (std::size_t i = 1; i <= c.file_count; ++i) {
    const auto entry = file.subspan(catalog_entry_offset(i), catalog_entry_size);
    // The length byte is checked before load, and the error offset points at that byte within the
    // catalog file.
    if (entry[path_offset] > catalog_path_capacity)
      return format_error(
          numbered("entry", i), i, catalog_entry_offset(i) + path_offset,
          outside_the_format("path length", entry[path_offset], catalog_path_capacity));
    auto& e = c.entries[i - 1];
    e.path = ShortString<catalog_path_capacity>::load(
        entry.subspan(path_offset).first<ShortString<catalog_path_capacity>::stored_size>());
    e.header_record = entry[header_record_offset];
    e.record_size = get_u16le(entry, record_size_offset);
    e.block_count = get_u16le(entry, entry_block_count_offset);
  }
  return c;
}

FormatResult<> encode_set_catalog(const SetCatalog& catalog,
                                  std::span<std::uint8_t, set_catalog_size> out) {
  if (catalog.file_count > catalog_entry_limit)
    return format_error({}, 0, 0,
                        outside_the_format("file count", catalog.file_count, catalog_entry_limit));
  // Zeroing first leaves the reserved header byte, the bytes between the path text and
  // header_record, and every unused entry as zero.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  out[0] = catalog.file_count;
  put_i32le(out, backup_tag_offset, catalog.backup_tag);
  put_u16le(out, record_total_offset, catalog.record_total);
  for (std::size_t i = 1; i <= catalog.file_count; ++i) {
    const auto& e = catalog.entries[i - 1];
    const auto entry = out.subspan(catalog_entry_offset(i)).first<catalog_entry_size>();
    e.path.store(entry.subspan<path_offset, ShortString<catalog_path_capacity>::stored_size>());
    entry[header_record_offset] = e.header_record;
    put_u16le(entry, record_size_offset, e.record_size);
    put_u16le(entry, entry_block_count_offset, e.block_count);
  }
  return {};
}

bool catalog_path_is_plain_data_file(std::string_view path) {
  // Requiring more characters than data_folder guarantees a non-empty file name after the folder;
  // the folder itself is compared ignoring case.
  return path.size() > data_folder.size() &&
         equal_ignoring_case(path.substr(0, data_folder.size()), data_folder) &&
         is_plain_file_name(path.substr(data_folder.size()));
}

FormatResult<> check_catalog_entry(const CatalogEntry& entry, std::size_t entry_number) {
  const auto where = numbered("entry", entry_number);
  // Error offsets are positions in the catalog file: the path's length byte, or the record size
  // field, of this entry.
  const std::size_t at = catalog_entry_offset(entry_number);
  if (!catalog_path_is_plain_data_file(entry.path))
    return format_error(where, entry_number, at + path_offset,
                        "path \"" + entry.path.str() + "\" is not a file of the data folder " +
                            std::string(data_folder));
  if (entry.record_size == 0 || entry.record_size > block_size)
    return format_error(where, entry_number, at + record_size_offset,
                        "record size " + std::to_string(entry.record_size) +
                            " is outside the format (1 to " + std::to_string(block_size) + ")");
  return {};
}

FormatResult<> check_set_catalog(const SetCatalog& catalog) {
  const auto used = catalog.used();
  for (std::size_t i = 1; i <= used.size(); ++i)
    if (auto checked = check_catalog_entry(used[i - 1], i); !checked) return checked;
  return {};
}

// Trace: counts {0, 250, 49} give 1 + 250 + 49 = 300 and a total of 3; counts {0} give 1 / 100 =
// 0, raised to 1. The sum saturates at the largest 64-bit value instead of wrapping.
std::uint16_t record_total(std::span<const std::uint64_t> record_counts) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t sum = 0;
  for (std::uint64_t count : record_counts) {
    const std::uint64_t counted = std::max<std::uint64_t>(count, 1);
    sum = counted > most - sum ? most : sum + counted;
  }
  const std::uint64_t total = std::max<std::uint64_t>(sum / 100, 1);
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(total, 0xFFFF));
}

std::size_t encoded_length(Bytes record, bool is_header_record) {
  if (is_header_record) return header_record_stored_length;
  // last counts bytes kept from the start; it ends as the index one past the last non-zero byte.
  std::size_t last = record.size();
  // Records are mostly zero behind their last field: skip the zeros eight bytes at a time.
  for (std::uint64_t word = 0; last >= sizeof word; last -= sizeof word) {
    // memcpy reads the 8 bytes without needing alignment; only equality with zero matters, so byte
    // order is irrelevant.
    std::memcpy(&word, record.data() + last - sizeof word, sizeof word);
    if (word != 0) break;
  }
  while (last > 0 && record[last - 1] == 0) --last;
  return std::max(last, minimum_stored_length);
}

FormatResult<> BlockBuilder::begin_file(std::size_t record_size, bool header_record) {
  if (record_size == 0 || record_size > block_record_size_limit)
    return format_error({}, 0, 0,
                        "record size " + std::to_string(record_size) +
                            " does not fit in a data block (1 to " +
                            std::to_string(block_record_size_limit) + ")");
  // The whole buffer is zeroed so the padding of a file's first block is all zeros; used_ = 2
  // reserves bytes 0..1 for the big-endian record count.
  std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0});
  record_size_ = record_size;
  header_pending_ = header_record;
  used_ = 2;
  record_count_ = 0;
  return {};
}

void BlockBuilder::begin_next_block() {
  // The count field lies within the zeroed bytes and is rewritten by the first add.
  std::fill_n(buffer_.begin(), block_rezero_size, std::uint8_t{0});
  used_ = 2;
  record_count_ = 0;
}

// Trace for R = 62816: an empty block has 2 + 62816 + 3 = 62821 <= 63488, but after one
// full-length record U = 62820, so each block holds one such record.
bool BlockBuilder::has_room() const { return used_ + record_size_ + 3 <= block_size; }

// A builder without begin_file has record_size_ 0, so every add fails until a file has begun.
FormatResult<> BlockBuilder::add(Bytes record) {
  if (record_size_ == 0 || record.size() != record_size_)
    return format_error({}, 0, used_,
                        "a record of " + std::to_string(record.size()) +
                            " bytes for a file of record size " + std::to_string(record_size_));
  const std::size_t length = encoded_length(record, header_pending_);
  // The second test holds whenever the first does, except for records shorter than 3 or 14 bytes.
  if (!has_room() || used_ + 2 + length > block_size)
    return format_error({}, 0, used_, "the block has no room for another record");
  // The length field takes 2 bytes at U, then L bytes of record follow.
  put_u16be(buffer_, used_, static_cast<std::uint16_t>(length));
  const auto stored = buffer_.subspan(used_ + 2, length);
  const std::size_t copied = std::min(length, record.size());
  std::copy_n(record.begin(), copied, stored.begin());
  // When L exceeds the record's size, the bytes past it are written as zero.
  std::fill(stored.begin() + static_cast<std::ptrdiff_t>(copied), stored.end(), std::uint8_t{0});
  used_ += 2 + length;
  ++record_count_;
  // The count is rewritten after every record, so block() is consistent at any point between adds.
  put_u16be(buffer_, 0, record_count_);
  // begin_next_block does not restore this flag, so only the file's first record, not each block's
  // first, is stored as the header record.
  header_pending_ = false;
  return {};
}

void decode_record(Bytes stored, MutableBytes record) {
  // Zeroing the whole record first restores the trailing zeros that encoded_length dropped.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  std::copy_n(stored.begin(), std::min(stored.size(), record.size()), record.begin());
}

FormatResult<BlockReader> BlockReader::open(Bytes block, std::size_t block_number,
                                            std::size_t record_size) {
  // Bytes past block_size are ignored.
  block = block.first(std::min<std::size_t>(block.size(), block_size));
  // Offsets in errors count from the start of the .001 file.
  const std::uint64_t base = block_number == 0 ? 0 : std::uint64_t{block_number - 1} * block_size;
  // The places are named only when something is wrong: a block holds up to thousands of records.
  const auto where = [block_number] { return numbered("block", block_number); };
  if (block.size() < 2)
    return format_error(
        where(), block_number, base,
        "the block ends before its record count (" + std::to_string(block.size()) + " bytes)");
  ByteReader in(block);
  const std::uint16_t count = in.u16be();
  if (count == 0)
    return format_error(where(), block_number, base, "record count 0: the block holds no record");
  for (std::size_t r = 1; r <= count; ++r) {
    const std::size_t at = in.position();
    const auto record_where = [&] { return where() + ", " + numbered("record", r); };
    const std::size_t length = in.u16be();
    if (!in.ok())
      return format_error(
          record_where(), block_number, base + at,
          "record count " + std::to_string(count) + " runs past the end of the block");
    if (length > in.remaining())
      return format_error(record_where(), block_number, base + at,
                          "record length " + std::to_string(length) +
                              " runs past the end of the block (" + std::to_string(in.remaining()) +
                              " bytes left)");
    // at is the offset of this record's length field in the block. Trace for R = 1106: at = 62400
    // gives 62400 + 1106 + 3 = 63509 > 63488, so the block is refused. This mirrors
    // BlockBuilder::has_room.
    if (at + record_size + 3 > block_size)
      return format_error(record_where(), block_number, base + at,
                          "a writer of " + std::to_string(record_size) +
                              "-byte records has no room for another record at offset " +
                              std::to_string(at) + " of the block");
    // Bytes after the last counted record are padding and are not examined.
    in.skip(length);
  }
  return BlockReader(block, count);
}

Bytes BlockReader::next_stored() {
  if (at_end()) return {};
  // open has already checked every length against the bytes left in the block, so these reads stay
  // inside it.
  ByteReader in(block_, pos_);
  const std::size_t length = in.u16be();
  const Bytes stored = in.bytes(length);
  pos_ = in.position();
  ++next_;
  return stored;
}

bool BlockReader::next(MutableBytes record) {
  if (at_end()) return false;
  decode_record(next_stored(), record);
  return true;
}

FormatResult<> check_block(Bytes block, std::size_t block_number, std::size_t record_size) {
  // The reader is only built for its checks and is then discarded.
  if (auto reader = BlockReader::open(block, block_number, record_size); !reader)
    return reader.error();
  return {};
}

}  // namespace mk
