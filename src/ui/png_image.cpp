#include "ui/png_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace mk::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Deflate writes its bits from the least significant end of each byte.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}

  void put(std::uint32_t bits, int count) {
    buffer_ |= bits << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }

  // Huffman codes go most significant bit first.
  void put_code(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    put(reversed, length);
  }

  void flush() {
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
    buffer_ = 0;
    filled_ = 0;
  }

 private:
  Bytes& out_;
  std::uint32_t buffer_ = 0;
  int filled_ = 0;
};

constexpr int min_match = 3;
constexpr int max_match = 258;
constexpr int window_size = 32768;
constexpr int hash_bits = 15;
constexpr int chain_depth = 8;

constexpr std::array<int, 29> length_base{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                          15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> distance_base{1,    2,    3,    4,    5,    7,     9,     13,
                                            17,   25,   33,   49,   65,   97,    129,   193,
                                            257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                            4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed literal/length code of deflate.
void put_symbol(BitWriter& bits, int symbol) {
  if (symbol < 144) {
    bits.put_code(static_cast<std::uint32_t>(0x30 + symbol), 8);
  } else if (symbol < 256) {
    bits.put_code(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
  } else if (symbol < 280) {
    bits.put_code(static_cast<std::uint32_t>(symbol - 256), 7);
  } else {
    bits.put_code(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
  }
}

template <std::size_t N>
int code_index(const std::array<int, N>& base, int value) {
  int index = static_cast<int>(N) - 1;
  while (base[static_cast<std::size_t>(index)] > value) --index;
  return index;
}

void put_match(BitWriter& bits, int length, int distance) {
  const int li = code_index(length_base, length);
  put_symbol(bits, 257 + li);
  bits.put(static_cast<std::uint32_t>(length - length_base[static_cast<std::size_t>(li)]),
           length_extra[static_cast<std::size_t>(li)]);
  const int di = code_index(distance_base, distance);
  bits.put_code(static_cast<std::uint32_t>(di), 5);
  bits.put(static_cast<std::uint32_t>(distance - distance_base[static_cast<std::size_t>(di)]),
           distance_extra[static_cast<std::size_t>(di)]);
}

// Greedy LZ77 over a hash of three bytes with a short chain of earlier positions.
class Matcher {
 public:
  explicit Matcher(const Bytes& data)
      : data_(data), head_(std::size_t{1} << hash_bits, -1), previous_(window_size, -1) {}

  void insert(int position) {
    if (position + min_match > size()) return;
    const std::size_t h = hash(position);
    previous_[static_cast<std::size_t>(position % window_size)] = head_[h];
    head_[h] = position;
  }

  // The longest earlier match at `position` as {length, distance}; length 0 when none.
  std::pair<int, int> longest(int position) const {
    if (position + min_match > size()) return {0, 0};
    const int limit = std::min(max_match, size() - position);
    int best_length = 0;
    int best_distance = 0;
    int candidate = head_[hash(position)];
    for (int depth = 0; depth < chain_depth && candidate >= 0; ++depth) {
      const int distance = position - candidate;
      if (distance > window_size - 1) break;
      int length = 0;
      while (length < limit && at(candidate + length) == at(position + length)) ++length;
      if (length > best_length) {
        best_length = length;
        best_distance = distance;
        if (length == limit) break;
      }
      const int next = previous_[static_cast<std::size_t>(candidate % window_size)];
      if (next >= candidate) break;  // the slot was reused by a newer position
      candidate = next;
    }
    if (best_length < min_match) return {0, 0};
    return {best_length, best_distance};
  }

 private:
  int size() const { return static_cast<int>(data_.size()); }
  std::uint8_t at(int i) const { return data_[static_cast<std::size_t>(i)]; }
  std::size_t hash(int p) const {
    const std::uint32_t v = (std::uint32_t{at(p)} << 16) | (std::uint32_t{at(p + 1)} << 8) | at(p + 2);
    return (v * 2654435761u) >> (32 - hash_bits);
  }

  const Bytes& data_;
  std::vector<int> head_;
  std::vector<int> previous_;
};

void deflate_fixed(const Bytes& data, Bytes& out) {
  BitWriter bits(out);
  bits.put(1, 1);  // the last block
  bits.put(1, 2);  // fixed Huffman codes
  Matcher matcher(data);
  const int size = static_cast<int>(data.size());
  int position = 0;
  while (position < size) {
    const auto [length, distance] = matcher.longest(position);
    if (length == 0) {
      put_symbol(bits, data[static_cast<std::size_t>(position)]);
      matcher.insert(position++);
      continue;
    }
    put_match(bits, length, distance);
    for (int i = 0; i < length; ++i) matcher.insert(position++);
  }
  put_symbol(bits, 256);
  bits.flush();
}

void put_u32_be(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t adler32(const Bytes& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_chunk(Bytes& out, std::string_view type, const Bytes& body) {
  put_u32_be(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32_be(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

Bytes zlib_compress(const Bytes& data) {
  Bytes out{0x78, 0x01};
  deflate_fixed(data, out);
  put_u32_be(out, adler32(data));
  return out;
}

Bytes encode_png(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  if (image.pixels.size() != row_bytes * static_cast<std::size_t>(image.height)) return {};

  Bytes rows;
  rows.reserve((row_bytes + 1) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    rows.push_back(0);  // filter: none
    const auto first = image.pixels.begin() + static_cast<std::ptrdiff_t>(row_bytes * static_cast<std::size_t>(y));
    rows.insert(rows.end(), first, first + static_cast<std::ptrdiff_t>(row_bytes));
  }

  Bytes header;
  put_u32_be(header, static_cast<std::uint32_t>(image.width));
  put_u32_be(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive, no interlace

  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib_compress(rows));
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace mk::ui
