// The message catalog's fixed record.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "formats/message_record.h"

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

}  // namespace
}  // namespace mk
