// Matching names against patterns, with one matcher for two rules.
//
// The Windows directory search (matches_name_pattern), against the last component of a search
// pattern:
//   "*"  any run of characters;           "?"  one character, or none at a "." or the end;
//   "*." before a dot: a run up to the name's last dot;   "." before "*"/"?" or at the end:
//   a dot, or nothing at the end of the name (so "*.*" and "MKN*.*" match names without a dot).
// Letters compare without regard to case (code page 1252). Short 8.3 names are not emulated.
//
// A plain wildcard (matches_wildcard), for the paths of the tests' fault rules and the names a
// maker leaves out of a package: "*" any run of characters, separators included; "?" exactly one.
#pragma once

#include <string_view>

namespace mk {

bool matches_name_pattern(std::string_view pattern, std::string_view name);

// Which letters a wildcard takes in either case.
enum class LetterCase {
  cp1252,  // every letter of code page 1252, as Windows compares the program's paths
  ascii,   // A-Z only; every other byte as it is (the bytes of UTF-8 host names)
};

bool matches_wildcard(std::string_view pattern, std::string_view text, LetterCase letters);

}  // namespace mk
