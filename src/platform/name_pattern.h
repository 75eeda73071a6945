// Matching a directory entry's name against the last component of a search pattern, with the
// rules of the Windows directory search:
//   "*"  any run of characters;           "?"  one character, or none at a "." or the end;
//   "*." before a dot: a run up to the name's last dot;   "." before "*"/"?" or at the end:
//   a dot, or nothing at the end of the name (so "*.*" and "MKN*.*" match names without a dot).
// Letters compare without regard to case (code page 1252). Short 8.3 names are not emulated.
#pragma once

#include <string_view>

namespace mk {

bool matches_name_pattern(std::string_view pattern, std::string_view name);

}  // namespace mk
