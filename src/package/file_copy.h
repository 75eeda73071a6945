// How the setup copies a file of its medium: copy_file (extract.h) and the staging of the manuals
// and the initial data set under their work names, hashing what it reads for the medium's check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/typed_file.h"
#include "package/medium_check.h"
#include "platform/io_codes.h"

namespace mk {

// How much one read or write of the setup's file streams moves (cp moves as much).
inline constexpr std::size_t stream_piece_size = 128 * 1024;

// What a byte stream's writing has brought to the file so far.
inline std::uint64_t written_bytes(const TypedFile& file) {
  return static_cast<std::uint64_t>(file.position());
}

// Opens a file of the medium for reading, whatever the program-wide file mode; the I/O result.
[[nodiscard]] int open_copy_source(TypedFile& file, const std::string& path);

struct CopyResult {
  bool written = false;  // write_to holds the whole source
  int failure = io::ok;  // why it does not: what the setup log tells
  bool same = false;     // source and target are one file: nothing to copy
  std::uint64_t bytes = 0;
  int unreadable = io::ok;  // the code that kept the source from being opened or read

  // The file is where it belongs: copied, or there already.
  bool ok() const { return written || same; }
};

// Copies source to write_to (the target itself, or its work name, flushed then) when the current
// drive has the source's size + 4096 bytes free; nothing when source and target are one file.
// A copy that fails removes what it wrote. Logs nothing: the caller tells the setup log.
CopyResult copy_checked(const std::string& source_name, const std::string& target_name,
                        const std::string& write_to, OptionalHash& hash);

}  // namespace mk
