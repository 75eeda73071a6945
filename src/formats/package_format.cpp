/*
 * Decodes and encodes the package directory, judges target paths, and reads and writes the data
 * file's length-prefixed blocks. PackageBlockReader pulls blocks from a ByteSource and keeps its
 * own byte offset for errors. PackageWriter sends each block to its ByteSink at once and grows the
 * directory it encodes at the end. check_package walks the directory and the data together,
 * keeping only lengths and counts.
 */
#include "formats/package_format.h"

#include <algorithm>
#include <string>

#include "text/file_names.h"

namespace mk {
namespace {

// Entry 1 starts at byte 1, after the count byte; entry 31 would start at 1 + 63 * 30 = 1891, the
// directory's size.
constexpr std::size_t entry_offset(std::size_t entry) {  // entry is 1-based
  return 1 + package_entry_size * (entry - 1);
}
// The name's length byte and 60 characters fill bytes 0..60 of an entry, so the block count sits
// at 61..62.
constexpr std::size_t block_count_offset = 1 + package_name_capacity;
static_assert(entry_offset(package_entry_limit + 1) == package_directory_size);

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

FormatResult<PackageDirectory> decode_package_directory(Bytes file) {
  // The error's offset is the input's size, where the missing bytes would begin.
  if (file.size() < package_directory_size)
    return format_error({}, 0, file.size(),
                        "directory ends early: " + std::to_string(file.size()) + " of " +
                            std::to_string(package_directory_size) + " bytes");
  PackageDirectory d;
  const std::size_t count = file[0];
  if (count > package_entry_limit)
    return format_error({}, 0, 0, outside_the_format("entry count", count, package_entry_limit));
  d.entry_count = static_cast<std::uint8_t>(count);
  for (std::size_t i = 1; i <= count; ++i) {
    const auto entry = file.subspan(entry_offset(i), package_entry_size);
    // The length byte is judged here, before load, so an oversize name is refused and not passed
    // on.
    if (entry[0] > package_name_capacity)
      return format_error(numbered("entry", i), i, entry_offset(i),
                          outside_the_format("name length", entry[0], package_name_capacity));
    d.entries[i - 1].name =
        ShortString<package_name_capacity>::load(entry.first<1 + package_name_capacity>());
    d.entries[i - 1].block_count = get_u16le(entry, block_count_offset);
  }
  return d;
}

FormatResult<> encode_package_directory(const PackageDirectory& directory,
                                        std::span<std::uint8_t, package_directory_size> out) {
  if (directory.entry_count > package_entry_limit)
    return format_error(
        {}, 0, 0, outside_the_format("entry count", directory.entry_count, package_entry_limit));
  // Zeroing first leaves unused entries zero, whatever out held before.
  for (auto& b : out) b = 0;
  out[0] = directory.entry_count;
  for (std::size_t i = 1; i <= directory.entry_count; ++i) {
    const auto entry = out.subspan(entry_offset(i)).first<package_entry_size>();
    directory.entries[i - 1].name.store(entry.first<1 + package_name_capacity>());
    put_u16le(entry, block_count_offset, directory.entries[i - 1].block_count);
  }
  return {};
}

bool package_name_is_safe(std::string_view name) {
  // A trailing separator would name a folder, not a file.
  if (name.empty() || is_separator(name.back())) return false;
  // \\server\share, \\?\ and \\.\ all begin with two separators.
  if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1])) return false;
  std::size_t start = 0;
  // Each pass takes one component up to the next separator, and start = end + 1 steps over it:
  // \A\B.TXT gives "", "A" and "B.TXT".
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    // An empty component is the root or a doubled separator, which Windows folds.
    if (end > start && !is_plain_file_name(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

FormatResult<> check_package_names(const PackageDirectory& directory) {
  const auto used = directory.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    const auto name = used[i - 1].name.view();
    // A gap's empty name is no target path, so it is passed over.
    if (!name.empty() && !package_name_is_safe(name))
      return format_error(
          numbered("entry", i), i, entry_offset(i),
          "target path \"" + std::string(name) + "\" does not stay below the target drive's root");
  }
  return {};
}

FormatResult<> check_package_directory(const PackageDirectory& directory) {
  // An empty directory is reported before a nameless entry 1, and both before any unsafe name.
  if (directory.entry_count == 0)
    return format_error({}, 0, 0, "no entries: the setup would never start its environment");
  if (directory.entries[0].name.empty())
    return format_error(numbered("entry", 1), 1, entry_offset(1),
                        "entry 1 names no file: the setup starts its environment after it");
  return check_package_names(directory);
}

std::uint64_t ByteSource::skip(std::uint64_t count) {
  // Skipping 1300 bytes reads 512, 512 and 276 into this buffer.
  std::array<std::uint8_t, 512> dropped{};
  std::uint64_t passed = 0;
  while (passed < count) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(dropped.size(), count - passed));
    const std::size_t n = read(MutableBytes(dropped).first(want));
    if (n == 0) break;
    // min keeps a source that reports more than it was asked from pushing passed beyond count.
    passed += std::min(n, want);
  }
  return passed;
}

std::uint64_t MemorySource::skip(std::uint64_t count) {
  // Clamped to what remains, so pos_ never passes data_.size(), here or in read.
  const std::uint64_t n = std::min<std::uint64_t>(count, data_.size() - pos_);
  pos_ += static_cast<std::size_t>(n);
  return n;
}

std::size_t MemorySource::read(MutableBytes out) {
  const std::size_t n = std::min(out.size(), data_.size() - pos_);
  for (std::size_t i = 0; i < n; ++i) out[i] = data_[pos_ + i];
  pos_ += n;
  return n;
}

std::size_t PackageBlockReader::read_fully(MutableBytes out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const std::size_t n = source_.read(out.subspan(got));
    if (n == 0) break;
    got += std::min(n, out.size() - got);  // a source that claims more than it was given
  }
  // offset_ counts the bytes actually taken, also on a short read, so later errors point past
  // them.
  offset_ += got;
  return got;
}

namespace {

FormatError block_error(std::size_t entry, std::size_t block, std::uint64_t start,
                        const std::string& problem) {
  // E.g. "entry 2, block 5 (offset 40): …"; index carries the entry, and start is where the
  // block's length bytes begin.
  return format_error(numbered("entry", entry) + ", " + numbered("block", block), entry, start,
                      problem);
}

std::string data_ends_early(std::uint64_t got, std::size_t length) {
  return "data ends early: " + std::to_string(got) + " of " + std::to_string(length) +
         " bytes of the block";
}

}  // namespace

FormatResult<std::size_t> PackageBlockReader::next_length(std::size_t entry, std::size_t block) {
  const std::uint64_t start = offset_;
  std::array<std::uint8_t, 2> length_bytes{};
  if (read_fully(length_bytes) < length_bytes.size())
    return block_error(entry, block, start, "data ends early: the block length is missing");
  const std::size_t length = get_u16le(length_bytes, 0);
  // The 2-byte length can reach 65535, and only up to 16384 fits the buffer, so 16385 and above
  // are refused before any data is read.
  if (length > package_block_limit)
    return block_error(entry, block, start,
                       outside_the_format("block length", length, package_block_limit));
  return length;
}

FormatResult<Bytes> PackageBlockReader::next_block(PackageBlockBuffer buffer, std::size_t entry,
                                                   std::size_t block) {
  const std::uint64_t start = offset_;
  const auto length = next_length(entry, block);
  if (!length) return length.error();
  const std::size_t got = read_fully(buffer.first(length.value()));
  if (got < length.value())
    return block_error(entry, block, start, data_ends_early(got, length.value()));
  // The view points into buffer and lasts until the caller reuses it.
  return Bytes(buffer.first(length.value()));
}

FormatResult<std::size_t> PackageBlockReader::skip_block(std::size_t entry, std::size_t block) {
  const std::uint64_t start = offset_;
  const auto length = next_length(entry, block);
  if (!length) return length.error();
  // min clamps a source that claims to have passed more than asked, keeping offset_ exact.
  const std::uint64_t passed =
      std::min<std::uint64_t>(source_.skip(length.value()), length.value());
  offset_ += passed;
  if (passed < length.value())
    return block_error(entry, block, start, data_ends_early(passed, length.value()));
  return length.value();
}

FormatResult<> PackageWriter::begin_file(std::string_view target) {
  // A refused call leaves the directory unchanged, since both checks come before any change.
  const std::size_t entry = directory_.entry_count + std::size_t{1};
  if (entry > package_entry_limit)
    return format_error({}, 0, 0, outside_the_format("entry count", entry, package_entry_limit));
  if (target.size() > package_name_capacity)
    return format_error(numbered("entry", entry), entry, entry_offset(entry),
                        outside_the_format("name length", target.size(), package_name_capacity));
  directory_.entries[entry - 1] = {ShortString<package_name_capacity>(target), 0};
  directory_.entry_count = static_cast<std::uint8_t>(entry);
  return {};
}

FormatResult<> PackageWriter::check_room(std::size_t blocks) const {
  const std::size_t entry = directory_.entry_count;
  // data_size_ is the data file's offset where the refused block would have started.
  if (entry == 0) return format_error({}, 0, data_size_, "a block before the first entry");
  const PackageEntry& e = directory_.entries[entry - 1];
  if (e.name.empty())
    return format_error(numbered("entry", entry), entry, data_size_, "a gap has no blocks");
  // The sum is taken in size_t, so it cannot wrap before being compared with the 16-bit limit.
  if (e.block_count + blocks > 0xFFFF)
    return format_error(numbered("entry", entry), entry, data_size_,
                        outside_the_format("block count", e.block_count + blocks, 0xFFFF));
  return {};
}

void PackageWriter::write_block(Bytes block) {
  // Callers keep the block within 16384 bytes, so the cast keeps the length; it goes out low byte
  // first.
  const auto length = static_cast<std::uint16_t>(block.size());
  const std::array<std::uint8_t, 2> length_bytes{static_cast<std::uint8_t>(length),
                                                 static_cast<std::uint8_t>(length >> 8)};
  data_.write(length_bytes);
  data_.write(block);
  data_size_ += length_bytes.size() + block.size();
  ++directory_.entries[directory_.entry_count - 1].block_count;
}

FormatResult<> PackageWriter::add_content(Bytes piece) {
  if (piece.empty()) return {};
  // Rounded up: 40000 bytes give (40000 + 16383) / 16384 = 3 blocks of 16384, 16384 and 7232, all
  // checked for room before the first is written.
  const std::size_t blocks = (piece.size() + package_block_limit - 1) / package_block_limit;
  if (auto room = check_room(blocks); !room) return room;
  for (std::size_t at = 0; at < piece.size(); at += package_block_limit)
    write_block(piece.subspan(at, std::min(package_block_limit, piece.size() - at)));
  return {};
}

FormatResult<> PackageWriter::add_block(Bytes block) {
  // Room is checked first, so a block for a gap or no entry is reported as that even when it is
  // also too long; an empty block is written as length 0.
  if (auto room = check_room(1); !room) return room;
  if (block.size() > package_block_limit)
    return format_error(numbered("entry", directory_.entry_count), directory_.entry_count,
                        data_size_,
                        outside_the_format("block length", block.size(), package_block_limit));
  write_block(block);
  return {};
}

FormatResult<> PackageWriter::add_file(std::string_view target, Bytes content) {
  // When begin_file refuses, nothing of content is written.
  if (auto begun = begin_file(target); !begun) return begun;
  return add_content(content);
}

void PackageWriter::encode_directory(std::span<std::uint8_t, package_directory_size> out) const {
  // begin_file keeps the entry count within the format: the encoder has nothing to refuse.
  static_cast<void>(encode_package_directory(directory_, out));
}

std::vector<std::uint8_t> MemoryPackage::directory_file() const {
  std::vector<std::uint8_t> out(package_directory_size);
  encode_directory(std::span<std::uint8_t, package_directory_size>(out));
  return out;
}

void MemoryPackage::write(Bytes bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }

FormatResult<PackageCheck> check_package(const PackageDirectory& directory, ByteSource& source,
                                         PackageBlockBuffer scratch) {
  // Judging the directory first means no data is read for a package the setup could not install.
  if (auto sound = check_package_directory(directory); !sound) return sound.error();
  PackageCheck check;
  PackageBlockReader reader(source);
  const auto used = directory.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    // Skipping a gap reads nothing, so the reader stays at the next named entry's first block.
    if (used[i - 1].name.empty()) continue;  // a gap has no blocks
    ++check.files;
    for (std::size_t b = 1; b <= used[i - 1].block_count; ++b) {
      // Only lengths and the source's end are checked; the first fault returns with its entry and
      // block.
      const auto length = reader.skip_block(i, b);
      if (!length) return length.error();
      ++check.blocks;
      check.content_bytes += length.value();
    }
  }
  // One byte tells whether the source goes on after the last block; it is not counted in
  // content_bytes.
  check.trailing_data = source.read(scratch.first(1)) > 0;
  return check;
}

}  // namespace mk
