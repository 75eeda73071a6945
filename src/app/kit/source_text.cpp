#include "app/kit/source_text.h"

#include <algorithm>

#include "base/cp1252.h"

namespace mk::kit {
namespace {

// The byte length of the UTF-8 sequence that starts with b, 0 for a byte that starts none.
std::size_t utf8_length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that would be invisible in the source: C0 controls, DEL, and the five bytes that code
// page 1252 leaves undefined (they stand for the C1 controls of the same value).
bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0 && cp1252_to_unicode(b) == b);
}

bool needs_quotes(std::string_view text) {
  if (text.empty() || is_blank(text.front()) || is_blank(text.back()) || text.front() == '"')
    return true;
  return std::any_of(text.begin(), text.end(), is_control_byte);
}

std::string quoted(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (is_control_byte(c)) {
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 0x0F];
    } else {
      out += cp1252_to_utf8(std::string_view(&c, 1));
    }
  }
  return out + "\"";
}

}  // namespace

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view next_word(std::string_view& rest) {
  rest = trim_blanks(rest);
  std::size_t n = 0;
  while (n < rest.size() && !is_blank(rest[n])) ++n;
  const auto word = rest.substr(0, n);
  rest.remove_prefix(n);
  return word;
}

std::optional<std::string> utf8_text_to_cp1252(std::string_view utf8, std::string& problem) {
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    ++column;
    const std::size_t n = utf8_length(static_cast<unsigned char>(utf8[i]));
    bool valid = n != 0 && i + n <= utf8.size();
    for (std::size_t k = 1; valid && k < n; ++k)
      valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      problem = "invalid UTF-8 in character " + std::to_string(column) + " of the text";
      return std::nullopt;
    }
    bool lossless = true;
    const std::string byte = utf8_to_cp1252(utf8.substr(i, n), &lossless);
    if (!lossless) {
      problem = "character \"" + std::string(utf8.substr(i, n)) + "\" (character " +
                std::to_string(column) + " of the text) is not in code page 1252";
      return std::nullopt;
    }
    out += byte;
    i += n;
  }
  return out;
}

namespace {

// A quoted text: escapes \" \\ \t and \xHH (one code page 1252 byte); everything else is UTF-8.
std::optional<std::string> parse_quoted(std::string_view rest, std::string& problem) {
  std::string out;
  std::string pending;  // UTF-8 not yet converted
  const auto flush = [&]() -> bool {
    auto converted = utf8_text_to_cp1252(pending, problem);
    if (!converted) return false;
    out += *converted;
    pending.clear();
    return true;
  };
  std::size_t i = 1;
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    if (rest[i] != '\\') {
      pending += rest[i];
      continue;
    }
    if (!flush()) return std::nullopt;
    const char e = i + 1 < rest.size() ? rest[i + 1] : '\0';
    if (e == '"' || e == '\\') {
      out += e;
      i += 1;
    } else if (e == 't') {
      out += '\t';
      i += 1;
    } else if (e == 'x' && i + 3 < rest.size() && hex_value(rest[i + 2]) >= 0 &&
               hex_value(rest[i + 3]) >= 0) {
      out += static_cast<char>(hex_value(rest[i + 2]) * 16 + hex_value(rest[i + 3]));
      i += 3;
    } else {
      problem = "unknown escape in a quoted text (\\\" \\\\ \\t and \\xHH are known)";
      return std::nullopt;
    }
  }
  if (i >= rest.size()) {
    problem = "the quoted text has no closing quote";
    return std::nullopt;
  }
  if (!trim_blanks(rest.substr(i + 1)).empty()) {
    problem = "something follows the closing quote";
    return std::nullopt;
  }
  if (!flush()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> parse_source_text(std::string_view rest, std::string& problem) {
  rest = trim_blanks(rest);
  return !rest.empty() && rest[0] == '"' ? parse_quoted(rest, problem)
                                         : utf8_text_to_cp1252(rest, problem);
}

std::string source_text(std::string_view cp1252) {
  return needs_quotes(cp1252) ? quoted(cp1252) : cp1252_to_utf8(cp1252);
}

}  // namespace mk::kit
