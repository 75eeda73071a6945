#include "app/kit/source_text.h"

#include <algorithm>

#include "text/cp1252.h"

namespace mk::kit {

std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned lead = b(0);
  if (lead < 0x80) return 1;
  const auto continuation = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
    return b(k) >= low && b(k) <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return continuation(1, low, high) && continuation(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

namespace {

std::string hex_bytes(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

// Text saved in code page 1252 is not UTF-8, and its high bytes (letters such as E4 for ä) are
// hardly ever followed by what would continue a UTF-8 sequence.
bool reads_as_cp1252(std::string_view line) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    const auto next = static_cast<unsigned char>(line[i + 1]);
    if (b >= 0xC0 && b <= 0xF7 && next >= 0x80 && next <= 0xBF) return false;
  }
  return true;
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
    const std::size_t n = utf8_sequence(utf8, i);
    if (n == 0) {
      std::size_t end = i + 1;
      while (end < utf8.size() && end < i + 4 && utf8_sequence(utf8, end) == 0) ++end;
      problem = "invalid UTF-8 (bytes " + hex_bytes(utf8.substr(i, end - i)) + ") in character " +
                std::to_string(column) + " of the text";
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

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<std::string> double_encoding_warning(std::string_view cp1252) {
  for (std::size_t i = 0; i < cp1252.size(); ++i) {
    const auto b = static_cast<unsigned char>(cp1252[i]);
    if (b < 0xC2) continue;
    const std::size_t n = utf8_sequence(cp1252, i);
    if (n < 2) continue;
    // The text's bytes are themselves UTF-8: the original letter is that sequence.
    const std::string original = std::string(cp1252.substr(i, n));
    return "\"" + cp1252_to_utf8(cp1252.substr(i, n)) +
           "\" looks like UTF-8 read as code page 1252 (\"" + original +
           "\" meant?): the text may have been converted twice";
  }
  return std::nullopt;
}

void SourceProblems::add(std::size_t line, std::string message) {
  if (list_.size() < limit)
    list_.push_back({line, std::move(message)});
  else
    ++dropped_;
}

std::vector<SourceProblem> SourceProblems::list() const {
  std::vector<SourceProblem> out = list_;
  if (dropped_ > 0) out.push_back({0, std::to_string(dropped_) + " more problems are not shown"});
  return out;
}

bool EncodingGuard::accept(std::string_view line, std::size_t line_number,
                           SourceProblems& problems) {
  if (is_utf8(line)) return true;
  if (!reads_as_cp1252(line)) return true;  // the line's own parse names the sequence
  if (first_cp1252_line_ == 0) {
    first_cp1252_line_ = line_number;
    problems.add(line_number, "the source is not UTF-8; it reads as code page 1252 (\"" +
                                  cp1252_to_utf8(line.substr(0, 60)) +
                                  "\"). Convert it with: iconv -f CP1252 "
                                  "-t UTF-8 " +
                                  source_name_ + " > " + source_name_ + ".utf8");
  } else {
    ++other_cp1252_lines_;
  }
  return false;
}

void EncodingGuard::finish(SourceProblems& problems) const {
  if (other_cp1252_lines_ > 0)
    problems.add(first_cp1252_line_, std::to_string(other_cp1252_lines_) +
                                         " more lines read as code page 1252 as well");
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

namespace mk::kit {
namespace {

struct Composition {
  char32_t base;
  char32_t mark;
  char32_t letter;
};

// The letters of code page 1252 that NFD writes as a letter and a combining mark.
constexpr Composition compositions[] = {
    {'A', 0x300, 0xC0},  {'E', 0x300, 0xC8},  {'I', 0x300, 0xCC},  {'O', 0x300, 0xD2},
    {'U', 0x300, 0xD9},  {'a', 0x300, 0xE0},  {'e', 0x300, 0xE8},  {'i', 0x300, 0xEC},
    {'o', 0x300, 0xF2},  {'u', 0x300, 0xF9},  {'A', 0x301, 0xC1},  {'E', 0x301, 0xC9},
    {'I', 0x301, 0xCD},  {'O', 0x301, 0xD3},  {'U', 0x301, 0xDA},  {'Y', 0x301, 0xDD},
    {'a', 0x301, 0xE1},  {'e', 0x301, 0xE9},  {'i', 0x301, 0xED},  {'o', 0x301, 0xF3},
    {'u', 0x301, 0xFA},  {'y', 0x301, 0xFD},  {'A', 0x302, 0xC2},  {'E', 0x302, 0xCA},
    {'I', 0x302, 0xCE},  {'O', 0x302, 0xD4},  {'U', 0x302, 0xDB},  {'a', 0x302, 0xE2},
    {'e', 0x302, 0xEA},  {'i', 0x302, 0xEE},  {'o', 0x302, 0xF4},  {'u', 0x302, 0xFB},
    {'A', 0x303, 0xC3},  {'N', 0x303, 0xD1},  {'O', 0x303, 0xD5},  {'a', 0x303, 0xE3},
    {'n', 0x303, 0xF1},  {'o', 0x303, 0xF5},  {'A', 0x308, 0xC4},  {'E', 0x308, 0xCB},
    {'I', 0x308, 0xCF},  {'O', 0x308, 0xD6},  {'U', 0x308, 0xDC},  {'a', 0x308, 0xE4},
    {'e', 0x308, 0xEB},  {'i', 0x308, 0xEF},  {'o', 0x308, 0xF6},  {'u', 0x308, 0xFC},
    {'y', 0x308, 0xFF},  {'Y', 0x308, 0x178}, {'A', 0x30A, 0xC5},  {'a', 0x30A, 0xE5},
    {'C', 0x327, 0xC7},  {'c', 0x327, 0xE7},  {'S', 0x30C, 0x160}, {'s', 0x30C, 0x161},
    {'Z', 0x30C, 0x17D}, {'z', 0x30C, 0x17E},
};

bool is_combining_mark(char32_t c) { return c >= 0x300 && c <= 0x36F; }

// The code points of UTF-8 text.
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) out.push_back(next_utf8(utf8, i));
  return out;
}

}  // namespace

std::optional<std::string> composed_form(std::string_view utf8) {
  if (!is_utf8(utf8)) return std::nullopt;
  const std::u32string in = code_points(utf8);
  if (std::none_of(in.begin(), in.end(), is_combining_mark)) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (i + 1 < in.size() && is_combining_mark(in[i + 1])) {
      for (const auto& k : compositions)
        if (k.base == c && k.mark == in[i + 1]) {
          c = k.letter;
          ++i;
          break;
        }
    }
    append_utf8(out, c);
  }
  return out;
}

std::string decomposed_hint(std::string_view utf8) {
  const auto composed = composed_form(utf8);
  if (!composed) return {};
  return "; it is written in decomposed Unicode (NFD: a letter and a combining mark, as macOS"
         " writes names), which Windows takes for another name than the composed one: write it"
         " composed (NFC), \"" +
         *composed + "\" (convmv -f utf8 -t utf8 --nfc renames files so)";
}

}  // namespace mk::kit
