#include <gtest/gtest.h>

#include <string>

#include "formats/master_record.h"

namespace mk {
namespace {

MasterRecord with_version(std::string_view version) {
  MasterRecord r;
  auto b = r.bytes();
  b[MasterRecord::version_offset] = static_cast<std::uint8_t>(version.size());
  for (std::size_t i = 0; i < version.size(); ++i)
    b[MasterRecord::version_offset + 1 + i] = static_cast<std::uint8_t>(version[i]);
  return r;
}

TEST(MasterRecord, FieldsLieAtTheirOffsets) {
  MasterRecord r;
  r.set_error_number(-2);
  r.set_error_kind(4);
  r.set_error_io_code(0x1234);
  r.set_tones_on(1);
  r.set_plan_in_count(0x0102);
  r.set_plan_out_count(0xFFFE);
  const auto b = r.bytes();
  EXPECT_EQ(b[114], 0xFE);
  EXPECT_EQ(b[117], 0xFF);
  EXPECT_EQ(b[155], 4);
  EXPECT_EQ(b[158], 0x34);
  EXPECT_EQ(b[159], 0x12);
  EXPECT_EQ(b[168], 1);
  EXPECT_EQ(b[190], 0x02);
  EXPECT_EQ(b[191], 0x01);
  EXPECT_EQ(b[192], 0xFE);
  EXPECT_EQ(b[193], 0xFF);
  EXPECT_EQ(r.error_number(), -2);
  EXPECT_EQ(r.error_io_code(), 0x1234);
  EXPECT_EQ(r.plan_in_count(), 0x0102);
  EXPECT_EQ(r.plan_out_count(), 0xFFFE);
  // Nothing else was touched.
  std::size_t changed = 0;
  for (auto byte : b) changed += byte != 0;
  EXPECT_EQ(changed, 12u);
}

struct VersionCase {
  std::string version;
  bool below_current;
  bool below_oldest;
};

class VersionComparison : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionComparison, ComparesAsBytesNotNumbers) {
  const auto& c = GetParam();
  const MasterRecord r = with_version(c.version);
  EXPECT_EQ(r.version(), c.version);
  EXPECT_EQ(version_below(r, current_version), c.below_current);
  EXPECT_EQ(version_below(r, oldest_convertible_version), c.below_oldest);
}

INSTANTIATE_TEST_SUITE_P(
    MasterRecord, VersionComparison,
    testing::Values(VersionCase{"3.1", true, false}, VersionCase{"3.2", false, false},
                    VersionCase{"3.3", false, false}, VersionCase{"4.0", false, false},
                    VersionCase{"3.10", true, false}, VersionCase{"3.0", true, true},
                    VersionCase{"3", true, true}, VersionCase{"", true, true},
                    VersionCase{"3.2 ", false, false}));

TEST(MasterRecord, ALengthByteOf255StaysInsideTheRecord) {
  MasterRecord r;
  r.bytes()[MasterRecord::version_offset] = 255;
  r.bytes()[MasterRecord::version_offset + 255] = 'z';
  const auto v = r.version();
  ASSERT_EQ(v.size(), 255u);
  EXPECT_EQ(v.back(), 'z');
  EXPECT_TRUE(version_below(r, "3.1"));  // the bytes are zero
}

TEST(MasterRecord, SettingTheVersionChangesOnlyOffsets171To174) {
  MasterRecord before = with_version("3.15");
  for (std::size_t i = 0; i < master_record_size; ++i)
    if (i < 171 || i > 175) before.bytes()[i] = static_cast<std::uint8_t>(i * 7 + 1);
  MasterRecord after = before;
  set_version_3_2(after);
  EXPECT_EQ(after.version(), "3.2");
  EXPECT_EQ(after.bytes()[175], '5');
  for (std::size_t i = 0; i < master_record_size; ++i) {
    if (i < 171 || i > 174) {
      EXPECT_EQ(after.bytes()[i], before.bytes()[i]) << "offset " << i;
    }
  }
}

TEST(PlanRecord, BlankRecordIsEightZerosAOneAndTenZerosPerEntry) {
  const PlanRecord blank = blank_plan_record();
  for (std::size_t i = 0; i < plan_record_size; ++i)
    EXPECT_EQ(blank[i], i % plan_entry_size == 8 ? 1 : 0) << "byte " << i;
}

TEST(PlanRecord, ClearingLeavesBytes9To18OfEachEntry) {
  PlanRecord r;
  r.fill(0xAA);
  clear_plan_record(r);
  for (std::size_t i = 0; i < plan_record_size; ++i) {
    const std::size_t k = i % plan_entry_size;
    EXPECT_EQ(r[i], k < 8 ? 0 : k == 8 ? 1 : 0xAA) << "byte " << i;
  }
}

}  // namespace
}  // namespace mk
