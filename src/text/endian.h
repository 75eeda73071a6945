// Little- and big-endian numbers over byte spans. Every access is checked against the span: a
// reader that would run past its end fails (and stays failed) instead of reading out of bounds,
// so decoders of outside bytes can read first and ask once whether everything was there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mk {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

class ByteReader {
 public:
  explicit ByteReader(Bytes data, std::size_t offset = 0) : data_(data), pos_(offset) {
    if (offset > data.size()) ok_ = false;
  }

  std::uint8_t u8() {
    const auto* p = take(1);
    return p ? p[0] : 0;
  }
  std::uint16_t u16le() {
    const auto* p = take(2);
    return p ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : 0;
  }
  std::uint16_t u16be() {
    const auto* p = take(2);
    return p ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : 0;
  }
  std::uint32_t u32le() {
    const auto* p = take(4);
    if (!p) return 0;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
  // The next n bytes, or an empty span (and failure) when fewer are left.
  Bytes bytes(std::size_t n) {
    const auto* p = take(n);
    return p ? Bytes(p, n) : Bytes{};
  }
  void skip(std::size_t n) { take(n); }

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }

 private:
  const std::uint8_t* take(std::size_t n) {
    if (!ok_ || n > data_.size() - pos_) {
      ok_ = false;
      return nullptr;
    }
    pos_ += n;
    return data_.data() + (pos_ - n);
  }

  Bytes data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  explicit ByteWriter(MutableBytes data, std::size_t offset = 0) : data_(data), pos_(offset) {
    if (offset > data.size()) ok_ = false;
  }

  void u8(std::uint8_t v) {
    if (auto* p = take(1)) p[0] = v;
  }
  void u16le(std::uint16_t v) {
    if (auto* p = take(2)) { p[0] = static_cast<std::uint8_t>(v); p[1] = static_cast<std::uint8_t>(v >> 8); }
  }
  void u16be(std::uint16_t v) {
    if (auto* p = take(2)) { p[0] = static_cast<std::uint8_t>(v >> 8); p[1] = static_cast<std::uint8_t>(v); }
  }
  void u32le(std::uint32_t v) {
    if (auto* p = take(4))
      for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  void i32le(std::int32_t v) { u32le(static_cast<std::uint32_t>(v)); }
  void bytes(Bytes b) {
    if (auto* p = take(b.size()))
      for (std::size_t i = 0; i < b.size(); ++i) p[i] = b[i];
  }
  void zeros(std::size_t n) {
    if (auto* p = take(n))
      for (std::size_t i = 0; i < n; ++i) p[i] = 0;
  }

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }

 private:
  std::uint8_t* take(std::size_t n) {
    if (!ok_ || n > data_.size() - pos_) {
      ok_ = false;
      return nullptr;
    }
    pos_ += n;
    return data_.data() + (pos_ - n);
  }

  MutableBytes data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Fixed-offset access for records of known size. An offset outside the span reads as 0 and
// writes nothing; callers use constant offsets inside their records.
inline std::uint16_t get_u16le(Bytes b, std::size_t off) { return ByteReader(b, off).u16le(); }
inline std::uint16_t get_u16be(Bytes b, std::size_t off) { return ByteReader(b, off).u16be(); }
inline std::uint32_t get_u32le(Bytes b, std::size_t off) { return ByteReader(b, off).u32le(); }
inline std::int32_t get_i32le(Bytes b, std::size_t off) { return ByteReader(b, off).i32le(); }
inline void put_u16le(MutableBytes b, std::size_t off, std::uint16_t v) { ByteWriter(b, off).u16le(v); }
inline void put_u16be(MutableBytes b, std::size_t off, std::uint16_t v) { ByteWriter(b, off).u16be(v); }
inline void put_u32le(MutableBytes b, std::size_t off, std::uint32_t v) { ByteWriter(b, off).u32le(v); }
inline void put_i32le(MutableBytes b, std::size_t off, std::int32_t v) { ByteWriter(b, off).i32le(v); }

}  // namespace mk
