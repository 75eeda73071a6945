/*
 * Converts between code page 1252 bytes and Unicode. Bytes 0x80..0x9F go through a 32-entry table,
 * and every other byte is the code point of the same value. The reverse lookup scans that table.
 * UTF-8 and UTF-16 conversion build on these per-character maps plus a single-sequence UTF-8
 * encoder and decoder. Characters that cannot be mapped become '?'.
 */
#include "text/cp1252.h"

#include <array>

namespace mk {
namespace {

// Bytes 0x80..0x9F; every other byte is the code point of the same value.
constexpr std::array<char16_t, 32> high_controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// This only ever clears lossless, so the caller's flag, starting true, stays true only if every
// character mapped.
char map_or_mark(char32_t u, bool& lossless) {
  const int b = unicode_to_cp1252(u);
  if (b < 0) {
    lossless = false;
    return '?';
  }
  return static_cast<char>(b);
}

}  // namespace

void append_utf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

char32_t next_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t u = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; u = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; u = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; u = b0 & 0x07; min = 0x10000; }
  else return 0xFFFD;
  for (int k = 0; k < extra; ++k) {
    // On a bad continuation byte, i stays at that byte, so it is decoded again as the start of the
    // next sequence.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    u = (u << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // This rejects overlong forms (C0 80 gives 0, below min 0x80), values past U+10FFFF and
  // surrogate halves. Each becomes U+FFFD, which has no byte and ends up as '?'.
  if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0xFFFD;
  return u;
}

char16_t cp1252_to_unicode(unsigned char c) {
  return c >= 0x80 && c <= 0x9F ? high_controls[c - 0x80] : static_cast<char16_t>(c);
}

int unicode_to_cp1252(char32_t u) {
  // U+0080..U+009F map back only through the table, so only the five C1 characters stored there
  // round-trip.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  for (std::size_t i = 0; i < high_controls.size(); ++i)
    if (high_controls[i] == u) return static_cast<int>(0x80 + i);
  return -1;
}

std::u16string cp1252_to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char c : s) out += cp1252_to_unicode(static_cast<unsigned char>(c));
  return out;
}

std::string cp1252_to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) append_utf8(out, cp1252_to_unicode(static_cast<unsigned char>(c)));
  return out;
}

std::string utf16_to_cp1252(std::u16string_view s, bool* lossless) {
  std::string out;
  bool all = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    // A high surrogate followed by a low one joins into one code point, for example D83D DE00
    // gives 0x1F600 and so one '?', not two. An unpaired surrogate is passed on alone and also
    // becomes '?'.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out += map_or_mark(u, all);
  }
  if (lossless) *lossless = all;
  return out;
}

std::string utf8_to_cp1252(std::string_view s, bool* lossless) {
  std::string out;
  bool all = true;
  for (std::size_t i = 0; i < s.size();) out += map_or_mark(next_utf8(s, i), all);
  if (lossless) *lossless = all;
  return out;
}

char cp1252_upper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // 0xE0..0xFE fold to 0xC0..0xDE, but 0xF7 is left as it is. 0xDF stays below the range and is
  // also unchanged.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // š
    case 0x9C: return static_cast<char>(0x8C);  // œ
    case 0x9E: return static_cast<char>(0x8E);  // ž
    case 0xFF: return static_cast<char>(0x9F);  // ÿ
    default: return c;
  }
}

std::string cp1252_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = cp1252_upper(c);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (cp1252_upper(a[i]) != cp1252_upper(b[i])) return false;
  return true;
}

}  // namespace mk
