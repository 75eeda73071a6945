// The installation package: the directory "d_meraD.000" (one 1891-byte record: entry count and 30
// entries of target path and block count) and the data file "d_meraD.dat" (the files' contents in
// directory order, cut into blocks of a 2-byte length and at most 16384 bytes). Nothing ties the
// two together but the block counts, so a reader checks every length before it trusts it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/format_result.h"
#include "text/endian.h"
#include "text/short_string.h"

namespace mk {

inline constexpr std::size_t package_directory_size = 1891;
inline constexpr std::size_t package_entry_size = 63;
inline constexpr std::size_t package_entry_limit = 30;
inline constexpr std::size_t package_name_capacity = 60;
inline constexpr std::size_t package_block_limit = 16384;  // the reader's block_buffer

struct PackageEntry {
  ShortString<package_name_capacity> name;  // empty: a gap without blocks
  std::uint16_t block_count = 0;

  friend bool operator==(const PackageEntry&, const PackageEntry&) = default;
};

struct PackageDirectory {
  std::uint8_t entry_count = 0;  // entries 1..entry_count are in use
  std::array<PackageEntry, package_entry_limit> entries{};

  std::span<const PackageEntry> used() const { return std::span(entries).first(entry_count); }
};

// Reads the first 1891 bytes (more are ignored). Refuses a shorter input, an entry count above 30
// and, in a used entry, a name length above 60; entries beyond the count are not looked at.
FormatResult<PackageDirectory> decode_package_directory(Bytes file);
// Entries beyond the count are written as zero. Refuses an entry count above 30.
FormatResult<> encode_package_directory(const PackageDirectory& directory,
                                        std::span<std::uint8_t, package_directory_size> out);

// Whether a target path stays inside the target drive's tree when it is opened relative to the
// drive's root: no UNC or device prefix (two separators at the start), and every component a
// plain file name (is_plain_file_name: no drive letter, no "..", no device, no dot or blank at
// the end, which Windows strips), a file at the end.
// '/' counts as a separator as well as '\'. The empty name of a gap is no target path either.
bool package_name_is_safe(std::string_view name);
// package_name_is_safe for every used entry with a name, reporting the first that is not.
FormatResult<> check_package_names(const PackageDirectory& directory);
// What a setup can install: entry 1 in use and named (the environment starts right after it is
// written; a package without it would install files and never start it) and every name safe.
FormatResult<> check_package_directory(const PackageDirectory& directory);

// Where the package's data comes from: a file, memory, a fuzzer's input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to out.size() bytes into out and returns how many; 0 at the end (or on an error,
  // which the source itself can tell). A short count is not an end by itself.
  virtual std::size_t read(MutableBytes out) = 0;
  // Moves count bytes on without handing them out and returns how many it passed; fewer only
  // where the data ends (or an error stops it). This one reads them and drops them; a source
  // that can seek passes them unread.
  virtual std::uint64_t skip(std::uint64_t count);
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(Bytes data) : data_(data) {}
  std::size_t read(MutableBytes out) override;
  std::uint64_t skip(std::uint64_t count) override;

 private:
  Bytes data_;
  std::size_t pos_ = 0;
};

using PackageBlockBuffer = std::span<std::uint8_t, package_block_limit>;

// Reads the data file's blocks in order. entry and block (both 1-based) only name the block in
// an error; offset() counts the bytes taken from the source so far.
class PackageBlockReader {
 public:
  explicit PackageBlockReader(ByteSource& source) : source_(source) {}

  // The next block's data, read into buffer. Refuses a length above 16384 (nothing of the data
  // is read then) and a source that ends before the length or the data are complete.
  FormatResult<Bytes> next_block(PackageBlockBuffer buffer, std::size_t entry, std::size_t block);
  // The next block's length, its data passed over with ByteSource::skip. Refuses what next_block
  // refuses, except a fault inside the data that only reading them would show (a medium error).
  FormatResult<std::size_t> skip_block(std::size_t entry, std::size_t block);
  std::uint64_t offset() const { return offset_; }

 private:
  std::size_t read_fully(MutableBytes out);
  // The block's 2-byte length, refused when it is missing or above 16384.
  FormatResult<std::size_t> next_length(std::size_t entry, std::size_t block);

  ByteSource& source_;
  std::uint64_t offset_ = 0;
};

// Where the package's data file goes: a file, memory.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(Bytes bytes) = 0;
};

// Writes a package entry by entry: the blocks go to the data file's sink as they come, the
// directory is encoded at the end. The one writer of the kit, the tests and the fuzzers' seeds.
//
//   PackageWriter writer(data_sink);
//   for each file:
//     writer.begin_file(target);
//     writer.add_content(piece) for each piece of the file's content;
//   writer.encode_directory(directory_record);
//
// A file's content is cut into blocks of 16384 bytes and a shorter last one. An empty file has no
// block at all: the setup's reader takes no block and one empty block for the same empty file,
// and merakon-kit has always written none. add_block writes a block as it is given, for packages
// cut in another way (a test's, a fuzzer's seed). Names are not judged: whether a setup can
// install the package is check_package_directory's to say.
class PackageWriter {
 public:
  explicit PackageWriter(ByteSink& data) : data_(data) {}
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;

  // Begins the next entry; an empty target is a gap, which has no blocks. Refuses a 31st entry
  // and a target of more than 60 characters.
  FormatResult<> begin_file(std::string_view target);
  // The next piece of the entry's content, cut into blocks from the piece's start: for the cut of
  // the whole content, every piece but the last is a multiple of 16384 bytes long. Refuses a
  // piece that would take the entry beyond 65535 blocks, and any content for a gap; nothing of a
  // refused piece is written.
  FormatResult<> add_content(Bytes piece);
  // One block as it is: 0 to 16384 bytes. Refuses what add_content refuses and a longer block.
  FormatResult<> add_block(Bytes block);
  // begin_file and add_content of the whole content.
  FormatResult<> add_file(std::string_view target, Bytes content);

  // The entries so far.
  const PackageDirectory& directory() const { return directory_; }
  void encode_directory(std::span<std::uint8_t, package_directory_size> out) const;

 private:
  // Refuses blocks for the current entry when it is none, a gap, or would grow beyond 65535.
  FormatResult<> check_room(std::size_t blocks) const;
  void write_block(Bytes block);

  ByteSink& data_;
  PackageDirectory directory_;
  std::uint64_t data_size_ = 0;
};

// A package written into memory: small packages of tests, tools and the fuzzers' seeds.
class MemoryPackage final : private ByteSink, public PackageWriter {
 public:
  MemoryPackage() : PackageWriter(static_cast<ByteSink&>(*this)) {}

  // The contents of d_meraD.000 and d_meraD.dat.
  std::vector<std::uint8_t> directory_file() const;
  const std::vector<std::uint8_t>& data_file() const { return data_; }

 private:
  void write(Bytes bytes) override;

  std::vector<std::uint8_t> data_;
};

struct PackageCheck {
  std::size_t files = 0;  // used entries with a name
  std::size_t blocks = 0;
  std::uint64_t content_bytes = 0;  // the files' sizes added up
  bool trailing_data = false;       // the data file goes on after the last announced block
};

// Validates a whole package before anything is written: the directory (check_package_directory)
// and every announced block's length, the data passed over (skip_block), so that the last block
// must end within the source. The package's data are read once, by whoever writes the files; a read
// that fails inside a block's data is theirs to report. scratch takes the probe for trailing data.
FormatResult<PackageCheck> check_package(const PackageDirectory& directory, ByteSource& source,
                                         PackageBlockBuffer scratch);

}  // namespace mk
