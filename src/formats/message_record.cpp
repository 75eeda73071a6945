/*
 * Maps a 94-byte catalog record to MessageRecord and back: the kind letter at byte 0, the number
 * little-endian at bytes 1..2, and the text as a length byte plus 90 characters from byte 3.
 * check_message_record looks at the raw length byte that decoding would clip.
 */
#include "formats/message_record.h"

#include <string>

#include "text/endian.h"

namespace mk {
namespace {

constexpr std::size_t kind_offset = 0;
constexpr std::size_t number_offset = 1;
constexpr std::size_t text_offset = 3;
// 3 + 91 = 94: the fields fill the record with no byte left over.
static_assert(text_offset + ShortString<message_text_capacity>::stored_size == message_record_size);

}  // namespace

MessageRecord decode_message_record(std::span<const std::uint8_t, message_record_size> in) {
  MessageRecord r;
  r.kind = static_cast<char>(in[kind_offset]);
  r.number = get_u16le(in, number_offset);
  r.text = ShortString<message_text_capacity>::load(in.subspan<text_offset>());
  return r;
}

void encode_message_record(const MessageRecord& record,
                           std::span<std::uint8_t, message_record_size> out) {
  out[kind_offset] = static_cast<std::uint8_t>(record.kind);
  put_u16le(out, number_offset, record.number);
  record.text.store(out.subspan<text_offset>());
}

FormatResult<> check_message_record(std::span<const std::uint8_t, message_record_size> in,
                                    std::size_t record_number) {
  // The raw byte, read before any load, so a length the lookup would clip is still seen here.
  const std::size_t length = in[text_offset];
  if (length <= message_text_capacity) return {};
  // The offset points at the length byte within the whole catalog: record 2 gives 94 + 3 = 97.
  return format_error(numbered("record", record_number), record_number,
                      (record_number - 1) * message_record_size + text_offset,
                      "text length " + std::to_string(length) + " is outside the format (at most " +
                          std::to_string(message_text_capacity) + ")");
}

}  // namespace mk
