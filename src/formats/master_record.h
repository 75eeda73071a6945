// The master record of STAMM.DAT (one 1106-byte record) and the plan record of planein.dat and
// planaus.dat. Most of the master record belongs to the bookkeeping application: this program
// reads and writes a few fields at fixed offsets and carries every other byte unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace mk {

inline constexpr std::size_t master_record_size = 1106;
inline constexpr std::string_view current_version = "3.2";
inline constexpr std::string_view oldest_convertible_version = "3.1";

class MasterRecord {
 public:
  static constexpr std::size_t error_number_offset = 114;
  static constexpr std::size_t error_kind_offset = 155;
  static constexpr std::size_t error_io_code_offset = 158;
  static constexpr std::size_t tones_on_offset = 168;
  static constexpr std::size_t version_offset = 171;  // length byte; characters from 172
  static constexpr std::size_t plan_in_count_offset = 190;
  static constexpr std::size_t plan_out_count_offset = 192;

  std::span<std::uint8_t, master_record_size> bytes() { return bytes_; }
  std::span<const std::uint8_t, master_record_size> bytes() const { return bytes_; }

  std::int32_t error_number() const;
  void set_error_number(std::int32_t v);
  std::uint8_t error_kind() const { return bytes_[error_kind_offset]; }
  void set_error_kind(std::uint8_t v) { bytes_[error_kind_offset] = v; }
  std::uint16_t error_io_code() const;
  void set_error_io_code(std::uint16_t v);
  std::uint8_t tones_on() const { return bytes_[tones_on_offset]; }
  void set_tones_on(std::uint8_t v) { bytes_[tones_on_offset] = v; }
  // As many characters as the length byte says; any length byte stays inside the record.
  std::string_view version() const;
  std::uint16_t plan_in_count() const;
  void set_plan_in_count(std::uint16_t v);
  std::uint16_t plan_out_count() const;
  void set_plan_out_count(std::uint16_t v);

  friend bool operator==(const MasterRecord&, const MasterRecord&) = default;

 private:
  std::array<std::uint8_t, master_record_size> bytes_{};
};

// The version compared as a byte string, not as a number: "3.10" is below "3.2".
bool version_below(const MasterRecord& record, std::string_view version);
// Writes length 3 and "3.2" to offsets 171..174 and nothing else: a longer old version leaves its
// further characters behind the new length, where nobody reads them.
void set_version_3_2(MasterRecord& record);

inline constexpr std::size_t plan_record_size = 380;
inline constexpr std::size_t plan_entry_size = 19;
inline constexpr std::size_t plan_entry_count = 20;
static_assert(plan_entry_size * plan_entry_count == plan_record_size);

using PlanRecord = std::array<std::uint8_t, plan_record_size>;

// Bytes 0..7 of every entry become 0 and byte 8 becomes 1; bytes 9..18 are not touched.
void clear_plan_record(std::span<std::uint8_t, plan_record_size> record);
// The record that the conversion writes: a cleared all-zero record.
PlanRecord blank_plan_record();

}  // namespace mk
