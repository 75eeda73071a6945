// The checksum list "SHA256SUMS" of an installation medium: one line per file of the medium that
// the setup reads, exactly as sha256sum writes it, so that `sha256sum -c SHA256SUMS` checks the
// same files on Linux (and Get-FileHash on Windows):
//
//   <64 lower-case hex digits><two blanks><path relative to the medium, "/" between folders><LF>
//
// Paths are UTF-8 in the file and must name files the setup can open on Windows: each name is a
// plain file name in code page 1252 (no "..", no drive, no device, no wildcard), never one that
// Windows would open under another name (a trailing dot or blank), and no file is listed twice in
// any case. The decoder refuses everything else, so a damaged or forged list is never half used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/sha256.h"
#include "formats/format_result.h"
#include "text/endian.h"

namespace mk {

inline constexpr std::string_view checksum_list_name = "SHA256SUMS";
// A medium lists a handful of files; the limits keep a reader's memory small whatever it is given.
inline constexpr std::size_t checksum_list_size_limit = 64 * 1024;
inline constexpr std::size_t checksum_entry_limit = 256;

struct ChecksumEntry {
  Sha256Digest digest{};
  std::string path;  // UTF-8, "/" between folders, relative to the medium

  friend bool operator==(const ChecksumEntry&, const ChecksumEntry&) = default;
};

struct ChecksumList {
  std::vector<ChecksumEntry> entries;  // in the order of the file

  // The entry of a path, compared as Windows compares names (any case); nullptr when the list
  // does not name it. path: UTF-8 with "/" or "\" between folders.
  const ChecksumEntry* find(std::string_view path) const;
};

// Whether one path may stand in the list; the error names the path and what is wrong with it.
FormatResult<> check_checksum_path(std::string_view path);

// Refuses a file above checksum_list_size_limit or with more than checksum_entry_limit lines, an
// empty one, a line that is not "<64 lower-case hex digits>  <path>" ended by LF (a CR LF end
// included), a path that check_checksum_path refuses and a path listed twice in any case. Each
// error names the line and its offset.
FormatResult<ChecksumList> decode_checksum_list(Bytes file);
// The lines of the list, in its order. Refuses what decode_checksum_list would refuse, so that
// nothing is written that a reader would not take back.
FormatResult<std::string> encode_checksum_list(const ChecksumList& list);

// 64 lower-case hex digits.
std::string digest_hex(const Sha256Digest& digest);

}  // namespace mk
