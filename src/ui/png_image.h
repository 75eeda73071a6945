// Pictures of windows as PNG files: what the Windows programs' screenshots are saved as.
// The encoder is self-contained (no image library on either platform): filter "none", one IDAT
// chunk, deflate with fixed Huffman codes and greedy matching, which suits window pictures with
// their large areas of one colour.
#pragma once

#include <cstdint>
#include <vector>

namespace mk::ui {

// Rows top to bottom, three bytes (red, green, blue) per pixel, no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The complete PNG file. An image with no pixels, or whose pixel count does not match its size,
// gives an empty vector.
std::vector<std::uint8_t> encode_png(const RgbImage& image);

// The zlib stream (RFC 1950) of `data`: exposed for the tests.
std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& data);

}  // namespace mk::ui
