// The master record and its version: any 1106 bytes give a version inside the record, compared
// with any other version byte by byte as texts ("3.10" is below "3.2"); set_version_3_2 changes
// bytes 171..174 only. Then the conversion window runs over STAMM.DAT from the input (any length)
// and plan files whose counts stay small: it converts exactly when the version is 3.1 or above,
// and a converted data set holds version 3.2 and blank plan files of the counted length.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/master_record.h"
#include "fuzz_support.h"
#include "masterdata/umsetzrout.h"
#include "runtime/shared_state.h"

namespace {

using namespace mk;
using fuzz::Input;

constexpr std::uint16_t converted_plan_limit = 64;  // keeps one conversion well below a second

bool below_model(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) {
                                        return static_cast<unsigned char>(x) <
                                               static_cast<unsigned char>(y);
                                      });
}

void record_rules(const MasterRecord& record, std::string_view other) {
  const std::string_view version = record.version();
  MK_FUZZ_CHECK(version.size() == record.bytes()[MasterRecord::version_offset]);
  MK_FUZZ_CHECK(version.data() + version.size() <=
                reinterpret_cast<const char*>(record.bytes().data()) + master_record_size);
  MK_FUZZ_CHECK(version_below(record, other) == below_model(version, other));
  MK_FUZZ_CHECK(version_below(record, current_version) == below_model(version, "3.2"));
  const auto order = compare_bytes(version, other);
  MK_FUZZ_CHECK((order == 0) == (version == other));
  MK_FUZZ_CHECK((compare_bytes(other, version) < 0) == (order > 0));

  MasterRecord converted = record;
  set_version_3_2(converted);
  MK_FUZZ_CHECK(converted.version() == current_version);
  for (std::size_t i = 0; i < master_record_size; ++i)
    if (i < MasterRecord::version_offset || i > MasterRecord::version_offset + 3)
      MK_FUZZ_CHECK(converted.bytes()[i] == record.bytes()[i]);
}

void conversion(Input stamm, const MasterRecord& in_memory) {
  fuzz::Program& program = fuzz::Program::fresh();
  program.write("WMERAKOND/BUCH/stamm.dat", stamm);
  shared().master_record = in_memory;
  bool converted = false;
  {
    Tumsetzroutfrm window;
    window.show_modal();
    converted = window.converted();
  }
  const std::vector<std::uint8_t> after = program.read("WMERAKOND/BUCH/stamm.dat");
  const bool whole = stamm.size() >= master_record_size;
  MasterRecord read = in_memory;
  if (whole) std::copy_n(stamm.begin(), master_record_size, read.bytes().begin());
  if (version_below(read, oldest_convertible_version)) {
    MK_FUZZ_CHECK(!converted);
    MK_FUZZ_CHECK(std::equal(after.begin(), after.end(), stamm.begin(), stamm.end()));
    return;
  }
  MK_FUZZ_CHECK(converted);
  MK_FUZZ_CHECK(shared().master_record.version() == current_version);
  MK_FUZZ_CHECK(after.size() == std::max(stamm.size(), master_record_size));
  MasterRecord written;
  std::copy_n(after.begin(), master_record_size, written.bytes().begin());
  set_version_3_2(read);
  MK_FUZZ_CHECK(written == read);
  const PlanRecord blank = blank_plan_record();
  for (const auto& [file, count] :
       {std::pair{"WMERAKOND/BUCH/planein.dat", read.plan_in_count()},
        std::pair{"WMERAKOND/BUCH/planaus.dat", read.plan_out_count()}}) {
    const std::vector<std::uint8_t> plan = program.read(file);
    MK_FUZZ_CHECK(plan.size() == std::size_t{count} * plan_record_size);
    for (std::size_t at = 0; at < plan.size(); at += plan_record_size)
      MK_FUZZ_CHECK(std::equal(blank.begin(), blank.end(), plan.begin() + at));
  }
}

}  // namespace

// Input: one byte n, n bytes of another version, then STAMM.DAT.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in({data, size});
  const std::string other = in.text(in.u8());
  const Input stamm = in.rest();
  MasterRecord record;
  std::copy_n(stamm.begin(), std::min(stamm.size(), master_record_size), record.bytes().begin());
  record_rules(record, other);

  // The record the installation read before, when the file is too short to be read again.
  MasterRecord in_memory;
  in_memory.bytes()[MasterRecord::version_offset] = 3;
  std::copy_n("3.1", 3, in_memory.bytes().begin() + MasterRecord::version_offset + 1);
  const MasterRecord& counted = stamm.size() >= master_record_size ? record : in_memory;
  if (counted.plan_in_count() <= converted_plan_limit &&
      counted.plan_out_count() <= converted_plan_limit)
    conversion(stamm, in_memory);
  return 0;
}
