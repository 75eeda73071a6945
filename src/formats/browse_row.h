// One record of a browse table's rows file: 177 bytes of colours, font style, key and text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "text/short_string.h"

namespace mk {

inline constexpr std::size_t browse_row_size = 177;
inline constexpr std::size_t browse_row_text_capacity = 164;

struct BrowseRow {
  ShortString<1> text_color;  // colour code "1".."9"
  ShortString<1> back_color;
  std::uint8_t strike_out = 0;
  std::uint8_t italic = 0;
  std::int32_t row_key = 0;
  std::uint16_t reserved = 0;
  ShortString<browse_row_text_capacity> row_text;

  friend bool operator==(const BrowseRow&, const BrowseRow&) = default;
};

// Never fails: a length byte above a text's capacity counts as the capacity.
BrowseRow decode_browse_row(std::span<const std::uint8_t, browse_row_size> in);
// Bytes behind each text's length are written as zero.
void encode_browse_row(const BrowseRow& row, std::span<std::uint8_t, browse_row_size> out);

}  // namespace mk
