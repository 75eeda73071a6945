/*
 * Converts one 177-byte browse row to and from its struct field by field at fixed offsets, with
 * colours and text as length-prefixed short strings and numbers little-endian.
 */
#include "formats/browse_row.h"

#include "text/endian.h"

namespace mk {
namespace {

// Each colour is a one-character short string taking 2 bytes, so the flags follow at 4 and 5, the
// 4-byte key at 6, the 2-byte reserved field at 10 and the text from 12 to the end.
constexpr std::size_t text_color_offset = 0;
constexpr std::size_t back_color_offset = 2;
constexpr std::size_t strike_out_offset = 4;
constexpr std::size_t italic_offset = 5;
constexpr std::size_t row_key_offset = 6;
constexpr std::size_t reserved_offset = 10;
constexpr std::size_t row_text_offset = 12;
static_assert(row_text_offset + ShortString<browse_row_text_capacity>::stored_size ==
              browse_row_size);

}  // namespace

BrowseRow decode_browse_row(std::span<const std::uint8_t, browse_row_size> in) {
  BrowseRow r;
  r.text_color = ShortString<1>::load(in.subspan<text_color_offset, 2>());
  r.back_color = ShortString<1>::load(in.subspan<back_color_offset, 2>());
  r.strike_out = in[strike_out_offset];
  r.italic = in[italic_offset];
  r.row_key = get_i32le(in, row_key_offset);
  r.reserved = get_u16le(in, reserved_offset);
  // The open-ended subspan takes bytes 12..176, which the static_assert above ties to the text's
  // stored size.
  r.row_text = ShortString<browse_row_text_capacity>::load(in.subspan<row_text_offset>());
  return r;
}

void encode_browse_row(const BrowseRow& row, std::span<std::uint8_t, browse_row_size> out) {
  row.text_color.store(out.subspan<text_color_offset, 2>());
  row.back_color.store(out.subspan<back_color_offset, 2>());
  out[strike_out_offset] = row.strike_out;
  out[italic_offset] = row.italic;
  put_i32le(out, row_key_offset, row.row_key);
  put_u16le(out, reserved_offset, row.reserved);
  row.row_text.store(out.subspan<row_text_offset>());
}

}  // namespace mk
