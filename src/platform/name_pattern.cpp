/*
 * Decides whether a name fits a pattern under one of two rule sets: Windows directory search or a
 * plain wildcard. Each rule set has its own tokenizer, and both feed one matcher. Pattern literals
 * are upper-cased when tokenized, and the matcher upper-cases each name character with the same
 * fold before comparing.
 */
#include "platform/name_pattern.h"

#include <vector>

#include "text/cp1252.h"

namespace mk {
namespace {

enum class Kind : unsigned char { literal, star, one, dos_star, dos_qm, dos_dot };

struct Token {
  Kind kind;
  char c = 0;  // a literal's character, folded
};

using Fold = char (*)(char);

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::vector<Token> name_pattern_tokens(std::string_view pattern) {
  // "*.*" is matched exactly as "*" would be.
  if (pattern == "*.*") pattern = "*";
  std::vector<Token> tokens;
  tokens.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    switch (pattern[i]) {
      case '?': tokens.push_back({Kind::dos_qm}); break;
      // A star directly before a dot becomes dos_star, which cannot step over the name's last dot.
      case '*': tokens.push_back({next == '.' ? Kind::dos_star : Kind::star}); break;
      case '.':
        // Only a dot before "?", "*" or the pattern's end becomes dos_dot; any other dot stays a
        // literal.
        if (next == '?' || next == '*' || next == '\0') tokens.push_back({Kind::dos_dot});
        else tokens.push_back({Kind::literal, '.'});
        break;
      default: tokens.push_back({Kind::literal, cp1252_upper(pattern[i])}); break;
    }
  }
  return tokens;
}

std::vector<Token> wildcard_tokens(std::string_view pattern, Fold fold) {
  std::vector<Token> tokens;
  tokens.reserve(pattern.size());
  for (const char c : pattern) {
    if (c == '*') tokens.push_back({Kind::star});
    else if (c == '?') tokens.push_back({Kind::one});
    else tokens.push_back({Kind::literal, fold(c)});
  }
  return tokens;
}

// Dynamic programming over (token, name position), one row per token from the last one back, so
// that time is bounded by pattern length times name length and memory by the name length.
bool matches(const std::vector<Token>& tokens, std::string_view name, Fold fold) {
  const std::size_t n = name.size();
  const std::size_t last_dot = name.rfind('.');
  std::vector<char> below(n + 1, 0);  // the row of token i + 1
  std::vector<char> row(n + 1, 0);
  below[n] = 1;                       // no tokens left: only the end of the name matches
  // Row j of token i tells whether tokens i.. match the name from position j.
  for (std::size_t i = tokens.size(); i-- > 0;) {
    const Token t = tokens[i];
    for (std::size_t j = n + 1; j-- > 0;) {
      const bool more = j < n;
      bool m = false;
      switch (t.kind) {
        case Kind::literal: m = more && fold(name[j]) == t.c && below[j + 1]; break;
        // Either the star matches nothing (below[j]) or it takes name[j] and stays on this token
        // (row[j + 1], already filled because j runs downward).
        case Kind::star: m = below[j] || (more && row[j + 1]); break;
        case Kind::one: m = more && below[j + 1]; break;
        // For example, "*." matches "AB" but not "A.B": the star cannot take the last dot, and the
        // trailing dos_dot must then sit at the name's end.
        case Kind::dos_star: m = below[j] || (more && j != last_dot && row[j + 1]); break;
        // Takes no character at a dot or the end, otherwise exactly one.
        case Kind::dos_qm: m = (!more || name[j] == '.') ? below[j] : below[j + 1]; break;
        case Kind::dos_dot: m = more ? name[j] == '.' && below[j + 1] : below[j]; break;
      }
      row[j] = m ? 1 : 0;
    }
    // The finished row becomes below; the old one is fully overwritten on the next pass.
    below.swap(row);
  }
  // With no tokens, only an empty name matches.
  return below[0] != 0;
}

}  // namespace

bool matches_name_pattern(std::string_view pattern, std::string_view name) {
  return matches(name_pattern_tokens(pattern), name, cp1252_upper);
}

bool matches_wildcard(std::string_view pattern, std::string_view text, LetterCase letters) {
  const Fold fold = letters == LetterCase::cp1252 ? Fold{cp1252_upper} : Fold{ascii_upper};
  return matches(wildcard_tokens(pattern, fold), text, fold);
}

}  // namespace mk
