// A file read front to back through a buffer: one system call brings many of the small reads a
// format reader makes (a block's 2-byte length, then its data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "files/typed_file.h"

namespace mk {

// Reads an open byte stream (record size 1) from its position on, as TypedFile::read_some does,
// with the same discipline: a failure is returned with the count. A failed read of
// the buffer is not trusted to say where the fault lies (Windows fails the whole request): the
// reader seeks back to where its caller stands and from then on reads exactly what is asked, so
// that a fault of the medium is reported by the same read, at the same place, as without it.
// Nothing else may move the file while it is read through the reader.
class ReadAhead {
 public:
  ReadAhead(TypedFile& file, std::span<std::uint8_t> buffer) : file_(file), buffer_(buffer) {}

  // Up to out.size() bytes, maybe fewer while more follow; 0 at the end or on a failure.
  Transfer read_some(std::span<std::uint8_t> out);

 private:
  // Reads the next piece of the file into the buffer. When that read fails, the reader goes over
  // to exact reads from where its caller stands: 0 then, or the code of the seek back there.
  [[nodiscard]] int refill();

  TypedFile& file_;
  std::span<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // the buffered bytes not yet handed out
  std::size_t end_ = 0;
  bool exact_ = false;
};

}  // namespace mk
