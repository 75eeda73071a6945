/*
 * Reads and writes the few master record fields this program uses, each at its fixed offset in the
 * 1106-byte array, and prepares plan records. version() views the length-prefixed characters in
 * place, and set_version_3_2 overwrites only that prefix.
 */
#include "formats/master_record.h"

#include <compare>

#include "text/endian.h"
#include "text/short_string.h"

namespace mk {

// The largest length byte, 255, ends the characters at 171 + 1 + 255 = 427, well inside 1106
// bytes.
static_assert(MasterRecord::version_offset + 1 + 255 <= master_record_size,
              "a version of any length byte stays inside the record");

std::int32_t MasterRecord::error_number() const { return get_i32le(bytes_, error_number_offset); }
void MasterRecord::set_error_number(std::int32_t v) { put_i32le(bytes_, error_number_offset, v); }
std::uint16_t MasterRecord::error_io_code() const {
  return get_u16le(bytes_, error_io_code_offset);
}
void MasterRecord::set_error_io_code(std::uint16_t v) {
  put_u16le(bytes_, error_io_code_offset, v);
}
std::uint16_t MasterRecord::plan_in_count() const {
  return get_u16le(bytes_, plan_in_count_offset);
}
void MasterRecord::set_plan_in_count(std::uint16_t v) {
  put_u16le(bytes_, plan_in_count_offset, v);
}
std::uint16_t MasterRecord::plan_out_count() const {
  return get_u16le(bytes_, plan_out_count_offset);
}
void MasterRecord::set_plan_out_count(std::uint16_t v) {
  put_u16le(bytes_, plan_out_count_offset, v);
}

std::string_view MasterRecord::version() const {
  const auto* chars = reinterpret_cast<const char*>(bytes_.data() + version_offset + 1);
  // The view points into the record, so it lasts only while the record lives and keeps its bytes.
  return {chars, bytes_[version_offset]};
}

bool version_below(const MasterRecord& record, std::string_view version) {
  // A negative result means the record's version sorts before the given one.
  return compare_bytes(record.version(), version) < 0;
}

void set_version_3_2(MasterRecord& record) {
  // The fixed-size subspan covers exactly the length byte and 3 characters, offsets 171..174, and
  // the size is checked at compile time.
  auto out = record.bytes().subspan<MasterRecord::version_offset, 1 + current_version.size()>();
  out[0] = static_cast<std::uint8_t>(current_version.size());
  for (std::size_t i = 0; i < current_version.size(); ++i)
    out[1 + i] = static_cast<std::uint8_t>(current_version[i]);
}

void clear_plan_record(std::span<std::uint8_t, plan_record_size> record) {
  for (std::size_t entry = 0; entry < plan_entry_count; ++entry) {
    auto e = record.subspan(entry * plan_entry_size, plan_entry_size);
    for (std::size_t i = 0; i < 8; ++i) e[i] = 0;
    // With r{} all zero, each of the 20 entries of blank_plan_record ends up zero except byte 8.
    e[8] = 1;
  }
}

PlanRecord blank_plan_record() {
  PlanRecord r{};
  clear_plan_record(r);
  return r;
}

}  // namespace mk
