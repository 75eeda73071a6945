#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "text/endian.h"

namespace mk {
namespace {

TEST(ByteReader, ReadsBothByteOrders) {
  const std::array<std::uint8_t, 8> b{0x34, 0x12, 0x12, 0x34, 0x78, 0x56, 0x34, 0x12};
  ByteReader r(b);
  EXPECT_EQ(r.u16le(), 0x1234);
  EXPECT_EQ(r.u16be(), 0x1234);
  EXPECT_EQ(r.u32le(), 0x12345678u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, RunningPastTheEndFailsAndStaysFailed) {
  const std::array<std::uint8_t, 3> b{1, 2, 3};
  ByteReader r(b);
  EXPECT_EQ(r.u16le(), 0x0201);
  EXPECT_EQ(r.u16le(), 0);  // one byte left
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0);     // even though a byte is there
  EXPECT_TRUE(r.bytes(1).empty());
  EXPECT_FALSE(ByteReader(b, 4).ok());
  EXPECT_TRUE(ByteReader(b, 3).bytes(0).empty());
}

TEST(ByteReader, HugeLengthsDoNotWrap) {
  const std::array<std::uint8_t, 4> b{};
  ByteReader r(b, 2);
  EXPECT_TRUE(r.bytes(SIZE_MAX).empty());
  EXPECT_FALSE(r.ok());
}

TEST(ByteWriter, WritesAndRefusesToOverrun) {
  std::vector<std::uint8_t> b(5, 0xAA);
  ByteWriter w(b);
  w.u16be(0x0102);
  w.u16le(0x0304);
  EXPECT_TRUE(w.ok());
  w.u16le(0xFFFF);  // only one byte left: nothing is written
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(b, (std::vector<std::uint8_t>{1, 2, 4, 3, 0xAA}));
}

TEST(FixedOffsets, OutsideTheRecordReadsZeroAndWritesNothing) {
  std::array<std::uint8_t, 4> b{1, 0, 0, 0};
  EXPECT_EQ(get_u32le(b, 0), 1u);
  EXPECT_EQ(get_u16le(b, 3), 0);
  put_u16le(b, 3, 0xFFFF);
  EXPECT_EQ(b[3], 0);
  put_i32le(b, 0, -2);
  EXPECT_EQ(get_i32le(b, 0), -2);
}

}  // namespace
}  // namespace mk
