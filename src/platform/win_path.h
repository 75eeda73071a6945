// Windows path text taken apart and made absolute, without touching a file system. The drive
// table (drive_table.h) resolves every path of the host and in-memory platforms through it; the
// fault decorator uses it to name the file an operation is on, however the caller spelled it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mk::winpath {

struct ParsedPath {
  char drive = 0;        // 'A'..'Z' (upper case), 0 when the path names no drive
  bool rooted = false;   // begins at the drive's root: "\x", "C:\x"
  bool trailing_separator = false;
  std::vector<std::string> parts;  // "." and ".." kept; empty ones (doubled "\") dropped
};

// Splits a path at "\" and "/". Returns 0, invalid_name (a character no Windows name may hold,
// a ":" after the drive; "*" and "?" only in the last component and only when `pattern`), or
// path_not_found (an empty path, a UNC path "\\server\share").
int parse(std::string_view text, ParsedPath& out, bool pattern = false);

// An absolute path: a drive and the components below its root, with no "." or "..".
struct FullPath {
  char drive = 'C';
  std::vector<std::string> parts;
};

// Makes `p` absolute on `drive`, starting from that drive's current folder `current` when `p`
// is not rooted. ".." at the root stays at the root, as on Windows.
FullPath make_full(const ParsedPath& p, char drive, std::span<const std::string> current);

// "C:\" for the root, else "C:\A\B".
std::string to_text(const FullPath& p);

// The drive of `p`, or `current_drive` when it names none.
inline char drive_of(const ParsedPath& p, char current_drive) {
  return p.drive != 0 ? p.drive : current_drive;
}

}  // namespace mk::winpath
