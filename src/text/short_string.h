// ShortString<N>: a byte string of code page 1252 with a fixed capacity, as the program's records
// store their texts: one length byte followed by N character bytes. Assignment cuts at N.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mk {

// Orders two byte strings by unsigned bytes; on a common prefix the shorter is the lesser.
// This is how versions ("3.10" < "3.2") and drive letters are compared.
inline std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca <=> cb;
  }
  return a.size() <=> b.size();
}

// The first n characters of s (all of s when it is shorter).
inline std::string cut(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, n));
}

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a ShortString holds 1 to 255 characters");

 public:
  static constexpr std::size_t capacity = N;
  static constexpr std::size_t stored_size = N + 1;

  ShortString() = default;
  ShortString(std::string_view s) { assign(s); }  // NOLINT: implicit like the Pascal type
  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }

  void assign(std::string_view s) {
    length_ = static_cast<std::uint8_t>(s.size() < N ? s.size() : N);
    for (std::size_t i = 0; i < length_; ++i) chars_[i] = s[i];
  }

  std::string_view view() const { return {chars_.data(), length_}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](std::size_t i) const { return i < length_ ? chars_[i] : '\0'; }

  // Stored form: length byte + N bytes; bytes behind the length are written as zero.
  void store(std::span<std::uint8_t, stored_size> out) const {
    out[0] = length_;
    for (std::size_t i = 0; i < N; ++i)
      out[i + 1] = i < length_ ? static_cast<std::uint8_t>(chars_[i]) : 0;
  }
  // A damaged length byte above N counts as N: nothing is read beyond the field.
  static ShortString load(std::span<const std::uint8_t, stored_size> in) {
    ShortString s;
    s.length_ = in[0] < N ? in[0] : static_cast<std::uint8_t>(N);
    for (std::size_t i = 0; i < s.length_; ++i) s.chars_[i] = static_cast<char>(in[i + 1]);
    return s;
  }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
  friend std::strong_ordering operator<=>(const ShortString& a, const ShortString& b) {
    return compare_bytes(a.view(), b.view());
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_{};
};

}  // namespace mk
