// The screenshot encoder: every stream must inflate back to its input (checked with zlib where
// the build has it), and every PNG must carry the right header, chunk CRCs and rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ui/png_image.h"

#if MK_HAVE_ZLIB
#include <zlib.h>
#endif

namespace mk::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

#if MK_HAVE_ZLIB
Bytes noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

// Inputs that reach every corner of the matcher: nothing, one byte, runs longer than one
// match, repeats further back than the window, incompressible bytes, and a mix.
std::vector<Bytes> stream_cases() {
  Bytes runs(70000, 0xC0);
  Bytes far = noise(40000, 1);
  const Bytes head(far.begin(), far.begin() + 1000);
  far.insert(far.end(), head.begin(), head.end());  // a repeat 40000 bytes back: out of reach
  Bytes mixed = noise(3000, 2);
  mixed.insert(mixed.end(), 5000, 7);
  mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 4000);
  return {Bytes{}, Bytes{42}, Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, runs, far, noise(100000, 3),
          mixed};
}

Bytes inflate_all(const Bytes& stream, std::size_t expected) {
  Bytes out(expected + 1);
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  out.resize(size);
  return out;
}

TEST(PngImage, EveryStreamInflatesToItsInput) {
  for (const Bytes& input : stream_cases()) {
    EXPECT_EQ(inflate_all(zlib_compress(input), input.size()), input) << input.size() << " bytes";
  }
}
#endif

TEST(PngImage, WindowPictureCompressesWell) {
  Bytes window(808 * 580 * 3, 0xD4);  // a dialog face with a few lines of text
  for (std::size_t i = 0; i < window.size(); i += 977) window[i] = 0;
  EXPECT_LT(zlib_compress(window).size(), window.size() / 20);
}

TEST(PngImage, FileHasHeaderChunksAndRows) {
  RgbImage image{3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 9, 9, 9, 9, 9, 9}};
  const Bytes png = encode_png(image);
  ASSERT_GT(png.size(), 8u + 25 + 12 + 12);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));

  std::size_t at = 8;
  std::vector<std::string> types;
  Bytes idat;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png, at);
    ASSERT_LE(at + 12 + length, png.size());
    const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    types.push_back(type);
    const Bytes body(png.begin() + static_cast<long>(at) + 8,
                     png.begin() + static_cast<long>(at + 8 + length));
    if (type == "IHDR") {
      EXPECT_EQ(be32(body, 0), 3u);
      EXPECT_EQ(be32(body, 4), 2u);
      EXPECT_EQ(Bytes(body.begin() + 8, body.end()), (Bytes{8, 2, 0, 0, 0}));
    }
    if (type == "IDAT") idat = body;
#if MK_HAVE_ZLIB
    const uLong crc = crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4));
    EXPECT_EQ(be32(png, at + 8 + length), crc) << type;
#endif
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
#if MK_HAVE_ZLIB
  const Bytes rows{0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(inflate_all(idat, rows.size()), rows);
#endif
}

TEST(PngImage, ImagesWithoutMatchingPixelsGiveNothing) {
  EXPECT_TRUE(encode_png(RgbImage{0, 0, {}}).empty());
  EXPECT_TRUE(encode_png(RgbImage{2, 2, Bytes(11)}).empty());
  EXPECT_TRUE(encode_png(RgbImage{-1, 4, Bytes{}}).empty());
}

}  // namespace
}  // namespace mk::ui
