/*
 * Reads and writes a sha256sum-style list: each line holds 64 lower-case hex digits, two blanks, a
 * relative path with "/" between folders, and LF. Every path must pass check_checksum_path, and
 * two paths naming the same file under Windows rules (folded: code page 1252, upper case) are
 * refused as duplicates. find compares with the same folding. encode_checksum_list builds the text
 * and then decodes it, so it refuses exactly what the reader would.
 */
#include "formats/checksum_list.h"

#include <map>

#include "text/cp1252.h"
#include "text/file_names.h"

namespace mk {
namespace {

constexpr std::size_t hex_digits = 2 * sha256_size;
constexpr std::string_view separator = "  ";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case too: sha256sum writes lower case, and one spelling keeps lists equal
}

// Trace: "a0" gives 10 * 16 + 0 = 160 for that byte; any length other than 64 characters fails
// before a byte is written.
bool parse_digest(std::string_view hex, Sha256Digest& out) {
  if (hex.size() != hex_digits) return false;
  for (std::size_t i = 0; i < sha256_size; ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

std::string quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

FormatError path_error(std::string_view path, std::string_view what) {
  return {"path " + quoted(path) + " " + std::string(what), 0, 0};
}

// The path as Windows compares it: code page 1252, upper case, "\" between folders.
std::string folded(std::string_view path) {
  std::string out = cp1252_upper(utf8_to_cp1252(path));
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// Keeps the path error's message but places it at the line and at the offset where that line
// begins.
FormatError at_line(std::size_t line, std::uint64_t offset, const FormatError& e) {
  return format_error(numbered("line", line), line, offset, e.message);
}

}  // namespace

FormatResult<> check_checksum_path(std::string_view path) {
  if (path.empty()) return path_error(path, "is empty");
  if (path.front() == '/')
    return path_error(path, "is absolute: the list names files relative to the medium");
  if (path.find('\\') != std::string_view::npos)
    return path_error(path, "holds \"\\\": the list separates folders with \"/\"");
  bool lossless = true;
  const std::string cp1252 = utf8_to_cp1252(path, &lossless);
  if (!lossless) return path_error(path, "is not a name in code page 1252 (or not UTF-8)");
  std::size_t start = 0;
  for (;;) {
    // find returns npos for the last segment, which min turns into the end of the text.
    const std::size_t end = std::min(cp1252.find('/', start), cp1252.size());
    const std::string_view name = std::string_view(cp1252).substr(start, end - start);
    // ".." is tested before the general name rules so that it gets its own message.
    if (name == "..") return path_error(path, "leaves the medium");
    if (windows_aliases_name(name))
      return path_error(path, "holds \"" + cp1252_to_utf8(name) +
                                  "\", which ends in a dot or blank that Windows drops");
    if (!is_plain_file_name(name))
      return path_error(path,
                        "holds \"" + cp1252_to_utf8(name) + "\", which is no plain file name");
    // Only the last segment ends the walk with success; every earlier segment is followed by "/".
    if (end == cp1252.size()) return {};
    start = end + 1;
  }
}

const ChecksumEntry* ChecksumList::find(std::string_view path) const {
  // Each call folds every entry again and compares them one by one.
  const std::string key = folded(path);
  for (const auto& e : entries)
    if (folded(e.path) == key) return &e;
  return nullptr;
}

FormatResult<ChecksumList> decode_checksum_list(Bytes file) {
  // The size is checked before anything is read; an empty file is refused because the list must
  // name at least one file.
  if (file.size() > checksum_list_size_limit)
    return FormatError{"the list is " + std::to_string(file.size()) + " bytes long (at most " +
                           std::to_string(checksum_list_size_limit) + ")",
                       0, 0};
  if (file.empty()) return FormatError{"the list names no file", 0, 0};
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  ChecksumList list;
  std::map<std::string, std::size_t> line_of;  // folded path -> its line
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++line;
    const std::size_t end = text.find('\n', at);
    // The last line must end in LF too: text ending without one is refused, not treated as a final
    // line.
    if (end == std::string_view::npos)
      return format_error(numbered("line", line), line, at, "the line has no LF at its end");
    const std::string_view content = text.substr(at, end - at);
    // Tested once a line beyond the limit begins, so a list of exactly the limit passes.
    if (line > checksum_entry_limit)
      return format_error(numbered("line", line), line, at,
                          "more than " + std::to_string(checksum_entry_limit) + " lines");
    if (content.ends_with('\r'))
      return format_error(numbered("line", line), line, at,
                          "the line ends in CR LF; the list ends its lines with LF alone");
    ChecksumEntry entry;
    // A line of at most 66 characters has no room for a path, so it is refused here rather than as
    // an empty path.
    if (content.size() <= hex_digits + separator.size() ||
        !parse_digest(content.substr(0, hex_digits), entry.digest) ||
        content.substr(hex_digits, separator.size()) != separator)
      return format_error(numbered("line", line), line, at,
                          "expected 64 lower-case hex digits, two blanks and a path");
    entry.path = std::string(content.substr(hex_digits + separator.size()));
    if (auto sound = check_checksum_path(entry.path); !sound)
      return at_line(line, at, sound.error());
    // Trace: "docs/Readme.txt" and "DOCS/README.TXT" fold to the same key, and the second is
    // refused, naming the first's line.
    const auto [it, fresh] = line_of.emplace(folded(entry.path), line);
    if (!fresh)
      return format_error(numbered("line", line), line, at,
                          "path " + quoted(entry.path) + " names the file of line " +
                              std::to_string(it->second) + " again");
    list.entries.push_back(std::move(entry));
    // Moves past the LF; at then equals the text's size after the last line, which ends the loop.
    at = end + 1;
  }
  return list;
}

FormatResult<std::string> encode_checksum_list(const ChecksumList& list) {
  std::string out;
  // An empty list gives empty text, which the decode below refuses.
  for (const auto& e : list.entries) out += digest_hex(e.digest) + "  " + e.path + "\n";
  // The reader's rules are the writer's: what it would refuse is refused here.
  if (auto decoded = decode_checksum_list(
          Bytes(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
      !decoded)
    return decoded.error();
  return out;
}

std::string digest_hex(const Sha256Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(hex_digits);
  for (const auto b : digest) {
    // The high nibble comes first, so byte 0xA0 is written as "a0", the spelling that hex_value
    // reads.
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

}  // namespace mk
