// One record of the message catalog text.txt: 94 bytes, kind letter, number, text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/format_result.h"
#include "text/short_string.h"

namespace mk {

inline constexpr std::size_t message_record_size = 94;
inline constexpr std::size_t message_text_capacity = 90;

struct MessageRecord {
  char kind = 0;  // 'E', 'F', 'H', 'I', 'K', 'T' or 'U' in a sound catalog
  std::uint16_t number = 0;
  ShortString<message_text_capacity> text;

  friend bool operator==(const MessageRecord&, const MessageRecord&) = default;
};

// Never fails: a text length byte above 90 counts as 90, as the catalog lookup reads it.
MessageRecord decode_message_record(std::span<const std::uint8_t, message_record_size> in);
// Bytes behind the text's length are written as zero.
void encode_message_record(const MessageRecord& record,
                           std::span<std::uint8_t, message_record_size> out);
// For the makers' lint: refuses what the lookup would silently mend (a text length above 90).
// record_number is 1-based and only named in the message.
FormatResult<> check_message_record(std::span<const std::uint8_t, message_record_size> in,
                                    std::size_t record_number);

}  // namespace mk
