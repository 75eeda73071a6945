/*
 * Splits Windows path text into a drive letter, a rooted flag, a trailing-separator flag and its
 * components, and checks each component's characters. It then resolves the components against a
 * current folder into an absolute path and prints that back as text. parse fills the ParsedPath
 * that make_full consumes, and to_text turns the resulting FullPath into the "C:\A\B" form. No
 * file system is touched at any step.
 */
#include "platform/win_path.h"

#include "platform/io_codes.h"

namespace mk::winpath {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool valid_part(std::string_view part, bool wildcards_allowed) {
  for (const char c : part) {
    const auto b = static_cast<unsigned char>(c);
    // Control characters below 0x20 are rejected in every component.
    if (b < 0x20) return false;
    switch (c) {
      case '<': case '>': case '"': case '|': case ':': return false;
      case '*': case '?':
        if (!wildcards_allowed) return false;
        break;
      default: break;
    }
  }
  return true;
}

}  // namespace

int parse(std::string_view text, ParsedPath& out, bool pattern) {
  out = ParsedPath{};
  if (text.empty()) return io::path_not_found;
  if (text.size() >= 2 && text[1] == ':') {
    if (!is_ascii_letter(text[0])) return io::invalid_name;
    // Clearing bit 0x20 upper-cases an ASCII letter: 'c' (0x63) becomes 'C' (0x43), and an
    // upper-case letter stays as it is.
    out.drive = static_cast<char>(text[0] & ~0x20);
    text.remove_prefix(2);
  } else if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
    return io::path_not_found;  // a network path; no drive stands behind it here
  }
  out.rooted = !text.empty() && is_separator(text.front());
  out.trailing_separator = !text.empty() && is_separator(text.back());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    // An empty range between doubled separators is skipped, so A, two backslashes, then B gives
    // the parts A and B; i = end + 1 steps over the separator.
    if (end > i) out.parts.emplace_back(text.substr(i, end - i));
    i = end + 1;
  }
  for (std::size_t k = 0; k < out.parts.size(); ++k) {
    const bool last = k + 1 == out.parts.size();
    // Wildcards pass only in the last component of a path that does not end in a separator, so
    // "C:\x*\" is invalid even with pattern set.
    if (!valid_part(out.parts[k], pattern && last && !out.trailing_separator))
      return io::invalid_name;
  }
  return io::ok;
}

FullPath make_full(const ParsedPath& p, char drive, std::span<const std::string> current) {
  FullPath full;
  full.drive = drive;
  if (!p.rooted) full.parts.assign(current.begin(), current.end());
  for (const std::string& part : p.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to pop, so "C:\..\A" resolves to "C:\A".
      if (!full.parts.empty()) full.parts.pop_back();
      continue;
    }
    full.parts.push_back(part);
  }
  return full;
}

std::string to_text(const FullPath& p) {
  std::string text{p.drive, ':'};
  // With no parts the path is the drive's root, "C:\".
  if (p.parts.empty()) return text + '\\';
  for (const std::string& part : p.parts) text += '\\' + part;
  return text;
}

}  // namespace mk::winpath
