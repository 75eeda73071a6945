// The small fixed records: message catalog records and browse rows.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "browser/browse_row.h"
#include "runtime/message_record.h"

namespace mk {
namespace {

TEST(MessageRecord, RoundTripsAtItsOffsets) {
  const MessageRecord record{'T', 9610, ShortString<90>("Datensicherung f\xFCr $$$")};
  std::array<std::uint8_t, message_record_size> bytes;
  bytes.fill(0xEE);
  encode_message_record(record, bytes);
  EXPECT_EQ(bytes[0], 'T');
  EXPECT_EQ(bytes[1], 9610 & 0xFF);
  EXPECT_EQ(bytes[2], 9610 >> 8);
  EXPECT_EQ(bytes[3], record.text.size());
  EXPECT_EQ(bytes[4], 'D');
  EXPECT_EQ(bytes[93], 0);  // behind the text: zero, not the old bytes
  EXPECT_EQ(decode_message_record(bytes), record);
  EXPECT_TRUE(check_message_record(bytes, 1).ok());
}

TEST(MessageRecord, DamagedTextLengthCountsAs90AndIsFlagged) {
  for (int length : {91, 200, 255}) {
    std::array<std::uint8_t, message_record_size> bytes;
    bytes.fill('x');
    bytes[3] = static_cast<std::uint8_t>(length);
    EXPECT_EQ(decode_message_record(bytes).text.view(), std::string(90, 'x')) << length;
    const auto checked = check_message_record(bytes, 4);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().index, 4u);
    EXPECT_EQ(checked.error().offset, 3 * message_record_size + 3);
    EXPECT_NE(checked.error().message.find(std::to_string(length)), std::string::npos);
  }
}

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
