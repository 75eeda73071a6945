// The table browser's fixed row.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "formats/browse_row.h"

namespace mk {
namespace {

TEST(BrowseRow, RoundTripsAtItsOffsets) {
  BrowseRow row;
  row.text_color = "1";
  row.back_color = "4";
  row.strike_out = 1;
  row.italic = 0;
  row.row_key = -7;
  row.reserved = 0;
  row.row_text = "   12  \xB3 Sicherung";
  std::array<std::uint8_t, browse_row_size> bytes;
  bytes.fill(0xEE);
  encode_browse_row(row, bytes);
  EXPECT_EQ(
      (std::array<std::uint8_t, 6>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]}),
      (std::array<std::uint8_t, 6>{1, '1', 1, '4', 1, 0}));
  EXPECT_EQ(bytes[6], 0xF9);  // -7, little-endian
  EXPECT_EQ(bytes[9], 0xFF);
  EXPECT_EQ(bytes[12], row.row_text.size());
  EXPECT_EQ(bytes[176], 0);
  EXPECT_EQ(decode_browse_row(bytes), row);
}

TEST(BrowseRow, DamagedLengthBytesCountAsTheCapacity) {
  std::array<std::uint8_t, browse_row_size> bytes;
  bytes.fill('7');
  bytes[0] = 2;
  bytes[2] = 255;
  bytes[12] = 165;
  const BrowseRow row = decode_browse_row(bytes);
  EXPECT_EQ(row.text_color.view(), "7");
  EXPECT_EQ(row.back_color.view(), "7");
  EXPECT_EQ(row.row_text.view(), std::string(164, '7'));
}

}  // namespace
}  // namespace mk
