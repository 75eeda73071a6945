#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "formats/package_format.h"
#include "formats/package_walk.h"
#include "packed_files.h"

namespace mk {
namespace {

using ByteVector = std::vector<std::uint8_t>;

using File = test::PackedFile;
using test::pack;

ByteVector directory_bytes(const PackageDirectory& d) {
  ByteVector out(package_directory_size);
  EXPECT_TRUE(encode_package_directory(d, std::span<std::uint8_t, package_directory_size>(out)));
  return out;
}

// What an extraction would write: each named file's content, through the one loop the setup
// and the kit share.
class Contents final : public PackageSink {
 public:
  bool begin_file(std::size_t, const PackageEntry& e) override {
    files.emplace_back(e.name.str(), ByteVector{});
    return true;
  }
  bool add(Bytes block) override {
    files.back().second.insert(files.back().second.end(), block.begin(), block.end());
    return stop_after_block == 0 || --stop_after_block != 0;
  }
  bool end_file(std::size_t) override { return true; }

  std::vector<std::pair<std::string, ByteVector>> files;
  std::size_t stop_after_block = 0;  // 0: never
};

FormatResult<std::vector<std::pair<std::string, ByteVector>>> extract(const PackageDirectory& d,
                                                                      ByteSource& source) {
  std::vector<std::uint8_t> buffer(package_block_limit);
  PackageBlockReader reader(source);
  Contents contents;
  if (const auto stop = walk_package_files(
          d, reader, PackageBlockBuffer(buffer.data(), buffer.size()), contents))
    return stop->error;
  return contents.files;
}

// Hands out one byte per read, as a slow pipe might.
class TrickleSource final : public ByteSource {
 public:
  explicit TrickleSource(Bytes data) : inner_(data) {}
  std::size_t read(MutableBytes out) override {
    return inner_.read(out.first(out.empty() ? 0 : 1));
  }

 private:
  MemorySource inner_;
};

// A medium whose blocks' data cannot be read: every read that would take one of `unreadable`'s
// bytes fails (returns 0); skipping over them works.
class DamagedSource final : public ByteSource {
 public:
  DamagedSource(Bytes data, std::size_t unreadable) : data_(data), unreadable_(unreadable) {}
  std::size_t read(MutableBytes out) override {
    if (pos_ <= unreadable_ && unreadable_ < pos_ + out.size()) return 0;
    MemorySource rest(data_.subspan(pos_));
    const std::size_t n = rest.read(out);
    pos_ += n;
    bytes_read += n;
    return n;
  }
  std::uint64_t skip(std::uint64_t count) override {
    const std::uint64_t n = std::min<std::uint64_t>(count, data_.size() - pos_);
    pos_ += static_cast<std::size_t>(n);
    return n;
  }
  std::size_t bytes_read = 0;

 private:
  Bytes data_;
  std::size_t unreadable_;
  std::size_t pos_ = 0;
};

TEST(PackageDirectory, RoundTripsAllThirtyEntriesAndIgnoresBytesAfterTheRecord) {
  PackageDirectory d;
  d.entry_count = 30;
  for (std::size_t i = 0; i < 30; ++i)
    d.entries[i] = {
        ShortString<60>(std::string(i == 29 ? 60 : i + 1, static_cast<char>('a' + i % 26))),
        static_cast<std::uint16_t>(1000 * i + 1)};
  ByteVector bytes = directory_bytes(d);
  EXPECT_EQ(bytes[0], 30);
  EXPECT_EQ(bytes[1 + 63 * 29], 60);                   // entry 30's name length
  EXPECT_EQ(bytes[1 + 63 * 29 + 61], (29001 & 0xFF));  // and its block count
  const auto exact = decode_package_directory(bytes);
  bytes.insert(bytes.end(), 500, 0xFF);
  const auto longer = decode_package_directory(bytes);
  ASSERT_TRUE(exact.ok()) << exact.error().message;
  ASSERT_TRUE(longer.ok());
  for (std::size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(exact.value().entries[i], d.entries[i]) << i;
    EXPECT_EQ(longer.value().entries[i], d.entries[i]) << i;
  }
}

TEST(PackageDirectory, EntriesBeyondTheCountAreNeitherReadNorWritten) {
  PackageDirectory d = pack({{"\\WMERAKOND\\TDB\\text.txt", {{1}}}}).directory;
  d.entries[1] = {ShortString<60>("stale"), 9};
  ByteVector bytes = directory_bytes(d);
  for (std::size_t i = 1 + 63; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  bytes[1 + 63] = 200;  // a wild name length in entry 2, which is not in use
  const auto decoded = decode_package_directory(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value().used().size(), 1u);
}

TEST(PackageDirectory, RefusesWhatLiesOutsideTheFormat) {
  const ByteVector good =
      directory_bytes(pack({{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"e", {}}}).directory);
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    std::size_t index;
    std::size_t offset;
  };
  for (const Case& c : {Case{"count 31", 0, 31, 0, 0}, Case{"count 255", 0, 255, 0, 0},
                        Case{"name length 61", 1 + 63 * 4, 61, 5, 1 + 63 * 4},
                        Case{"name length 255", 1, 255, 1, 1}}) {
    ByteVector bytes = good;
    bytes[c.at] = c.value;
    const auto decoded = decode_package_directory(bytes);
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_EQ(decoded.error().index, c.index) << c.what;
    EXPECT_EQ(decoded.error().offset, c.offset) << c.what;
    EXPECT_NE(decoded.error().message.find("outside the format"), std::string::npos);
  }
  const auto name_60 = [&] {
    ByteVector bytes = good;
    bytes[1 + 63 * 4] = 60;
    return decode_package_directory(bytes);
  }();
  EXPECT_TRUE(name_60.ok());
  EXPECT_FALSE(decode_package_directory(Bytes(good).first(package_directory_size - 1)).ok());
  EXPECT_FALSE(decode_package_directory(Bytes{}).ok());
}

TEST(PackageDirectory, EncoderRefusesMoreThanThirtyEntries) {
  PackageDirectory d;
  d.entry_count = 31;
  ByteVector out(package_directory_size);
  EXPECT_FALSE(encode_package_directory(d, std::span<std::uint8_t, package_directory_size>(out)));
}

// The setup starts its environment right after entry 1: a package without a named entry 1 would
// install its files and never start it.
TEST(PackageBlocks, APackageWithoutANamedEntryOneIsRefused) {
  const ByteVector data{3, 0, 1, 2, 3};
  const std::vector<File> gap_first{{"", {}}, {"\\WMERAKOND\\TDB\\text.txt", {{1, 2, 3}}}};
  for (const PackageDirectory& d : {PackageDirectory{}, pack(gap_first).directory}) {
    MemorySource source(data);
    std::vector<std::uint8_t> scratch(package_block_limit);
    const auto checked =
        check_package(d, source, PackageBlockBuffer(scratch.data(), scratch.size()));
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().index, d.entry_count == 0 ? 0u : 1u);
    EXPECT_EQ(check_package_directory(d).error().message, checked.error().message);
  }
}

TEST(PackageBlocks, AGapTakesNoBlocksAndTheNextFileFollowsDirectly) {
  const std::vector<File> files{{"\\WMERAKOND\\TDB\\text.txt", {{1, 2}, {}, {3}}},
                                {"", {}},
                                {"\\WMERAKOND\\leer.dat", {}},
                                {"\\WMERAKOND\\b.exe", {{4, 5, 6}}}};
  test::PackedFiles package = pack(files);
  package.directory.entries[1].block_count = 1;  // a gap's block count is not used
  const PackageDirectory& d = package.directory;
  const ByteVector& data = package.data_file;
  for (bool trickle : {false, true}) {
    MemorySource memory(data);
    TrickleSource slow(data);
    const auto got = extract(d, trickle ? static_cast<ByteSource&>(slow) : memory);
    ASSERT_TRUE(got.ok()) << got.error().message;
    const std::vector<std::pair<std::string, ByteVector>> expected{
        {"\\WMERAKOND\\TDB\\text.txt", {1, 2, 3}},
        {"\\WMERAKOND\\leer.dat", {}},
        {"\\WMERAKOND\\b.exe", {4, 5, 6}}};
    EXPECT_EQ(got.value(), expected);
  }
  // The check passes over the data, by seeking or (a source that cannot) by reading.
  for (bool trickle : {false, true}) {
    MemorySource memory(data);
    TrickleSource slow(data);
    std::vector<std::uint8_t> scratch(package_block_limit);
    const auto checked = check_package(d, trickle ? static_cast<ByteSource&>(slow) : memory,
                                       PackageBlockBuffer(scratch.data(), scratch.size()));
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    EXPECT_EQ(checked.value().files, 3u);
    EXPECT_EQ(checked.value().blocks, 4u);
    EXPECT_EQ(checked.value().content_bytes, 6u);
    EXPECT_FALSE(checked.value().trailing_data);
  }
}

TEST(PackageBlocks, TheWalkStopsWhereItsSinkSaysAndNamesTheEntry) {
  const std::vector<File> files{{"\\WMERAKOND\\TDB\\text.txt", {{1}, {2}}},
                                {"", {}},
                                {"\\WMERAKOND\\b.exe", {{3}, {4}}}};
  const test::PackedFiles package = pack(files);
  const PackageDirectory& d = package.directory;
  const ByteVector& data = package.data_file;
  std::vector<std::uint8_t> buffer(package_block_limit);
  MemorySource source(data);
  PackageBlockReader reader(source);
  Contents contents;
  contents.stop_after_block = 3;
  const auto stop =
      walk_package_files(d, reader, PackageBlockBuffer(buffer.data(), buffer.size()), contents);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->entry, 3u);
  EXPECT_TRUE(stop->by_sink);
  EXPECT_EQ(reader.offset(), 9u) << "nothing read after the block the sink stopped at";
}

TEST(PackageBlocks, TheCheckReadsOnlyTheLengthsAndLeavesADamagedBlockToTheReader) {
  const std::vector<File> files{{"\\WMERAKOND\\a", {ByteVector(5000, 1), ByteVector(300, 2)}},
                                {"\\WMERAKOND\\b", {ByteVector(16384, 3)}}};
  const ByteVector data = pack(files).data_file;
  const std::size_t damaged = 2 + 5000 + 2 + 10;  // inside entry 1's second block
  DamagedSource medium(data, damaged);
  std::vector<std::uint8_t> scratch(package_block_limit);
  const auto checked = check_package(pack(files).directory, medium,
                                     PackageBlockBuffer(scratch.data(), scratch.size()));
  ASSERT_TRUE(checked.ok()) << checked.error().message;
  EXPECT_EQ(checked.value().content_bytes, 5000u + 300u + 16384u);
  EXPECT_EQ(medium.bytes_read, 3u * 2u);  // the three lengths, not a byte of the data

  DamagedSource again(data, damaged);
  const auto written = extract(pack(files).directory, again);
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().message.find("entry 1, block 2"), std::string::npos);
}

TEST(PackageBlocks, ABlockOf16384IsTakenWholeAndOneByteMoreIsRefused) {
  for (std::size_t length : {std::size_t{16384}, std::size_t{16385}, std::size_t{65535}}) {
    ByteVector data{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    data.resize(2 + length, 0x5A);
    data.push_back(0);  // a byte of whatever follows, which a refused block must not take
    MemorySource source(data);
    PackageBlockReader reader(source);
    std::vector<std::uint8_t> buffer(package_block_limit + 8, 0);
    const auto block =
        reader.next_block(PackageBlockBuffer(buffer.data(), package_block_limit), 2, 7);
    if (length == 16384) {
      ASSERT_TRUE(block.ok());
      EXPECT_EQ(block.value().size(), 16384u);
      EXPECT_EQ(reader.offset(), 2u + 16384u);
    } else {
      ASSERT_FALSE(block.ok());
      EXPECT_EQ(block.error().message.substr(0, 16), "entry 2, block 7");
      EXPECT_EQ(reader.offset(), 2u);             // the data was not read
      EXPECT_EQ(buffer[package_block_limit], 0);  // nor written past the buffer
    }
  }
}

TEST(PackageBlocks, DataThatEndsEarlyNamesTheEntryAndBlock) {
  const std::vector<File> files{
      {"\\WMERAKOND\\a", {{1}}}, {"", {}}, {"\\WMERAKOND\\c", {{1}, {2, 3}}}};
  const ByteVector full = pack(files).data_file;
  // Cut inside the last block's data, then inside its length.
  for (std::size_t cut : {full.size() - 1, full.size() - 3}) {
    const ByteVector data(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    MemorySource source(data);
    std::vector<std::uint8_t> scratch(package_block_limit);
    const auto checked = check_package(pack(files).directory, source,
                                       PackageBlockBuffer(scratch.data(), scratch.size()));
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().index, 3u);
    EXPECT_EQ(checked.error().offset, 6u);  // where block 2 of entry 3 starts
    EXPECT_NE(checked.error().message.find("entry 3, block 2"), std::string::npos);
    EXPECT_NE(checked.error().message.find("data ends early"), std::string::npos);
  }
}

// The cut merakon-kit has always made: blocks of 16384 bytes and a shorter last one, no block for
// an empty file; and the same blocks when the content comes in pieces of whole blocks.
TEST(PackageWriter, CutsContentIntoFullBlocksAndAnEmptyFileIntoNone) {
  const struct {
    std::size_t size;
    std::vector<std::size_t> blocks;
  } cases[] = {{0, {}},
               {1, {1}},
               {16384, {16384}},
               {16385, {16384, 1}},
               {3 * 16384 + 7, {16384, 16384, 16384, 7}}};
  for (const auto& c : cases) {
    ByteVector content(c.size);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i / 7);
    MemoryPackage whole;
    ASSERT_TRUE(whole.add_file("\\WMERAKOND\\TDB\\text.txt", content));
    ASSERT_EQ(whole.directory().used().size(), 1u);
    EXPECT_EQ(whole.directory().entries[0].block_count, c.blocks.size()) << c.size;
    ByteVector expected;
    std::size_t at = 0;
    for (std::size_t length : c.blocks) {
      expected.push_back(static_cast<std::uint8_t>(length));
      expected.push_back(static_cast<std::uint8_t>(length >> 8));
      expected.insert(expected.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
                      content.begin() + static_cast<std::ptrdiff_t>(at + length));
      at += length;
    }
    EXPECT_EQ(whole.data_file(), expected) << c.size;
    EXPECT_EQ(decode_package_directory(whole.directory_file()).value().entries[0],
              whole.directory().entries[0]);

    MemoryPackage in_pieces;
    ASSERT_TRUE(in_pieces.begin_file("\\WMERAKOND\\TDB\\text.txt"));
    for (std::size_t from = 0; from < content.size(); from += 2 * package_block_limit)
      ASSERT_TRUE(in_pieces.add_content(
          Bytes(content).subspan(from, std::min(2 * package_block_limit, content.size() - from))));
    EXPECT_EQ(in_pieces.data_file(), whole.data_file()) << c.size;
    EXPECT_EQ(in_pieces.directory_file(), whole.directory_file()) << c.size;
  }
}

// Whatever the writer refuses leaves the package as it was.
TEST(PackageWriter, RefusesWhatTheFormatCannotHoldAndWritesNothingOfIt) {
  MemoryPackage package;
  EXPECT_FALSE(package.add_block(ByteVector{1})) << "a block before the first entry";
  ASSERT_TRUE(package.begin_file("\\WMERAKOND\\TDB\\text.txt"));
  EXPECT_FALSE(package.add_block(ByteVector(package_block_limit + 1)));
  ASSERT_TRUE(package.add_block(ByteVector{}));  // an empty block is a block
  ASSERT_TRUE(package.begin_file(""));
  EXPECT_FALSE(package.add_content(ByteVector{1})) << "a gap has no blocks";
  EXPECT_FALSE(package.begin_file(std::string(61, 'x')));
  ASSERT_TRUE(package.begin_file(std::string(60, 'x')));
  for (std::size_t b = 1; b < 0xFFFF; ++b) ASSERT_TRUE(package.add_block(ByteVector{}));
  // Two blocks more would make 65536: none of them is written.
  EXPECT_FALSE(package.add_content(ByteVector(package_block_limit + 1)));
  ASSERT_TRUE(package.add_block(ByteVector{7}));  // block 65535
  EXPECT_FALSE(package.add_block(ByteVector{}));
  for (std::size_t entry = 4; entry <= package_entry_limit; ++entry)
    ASSERT_TRUE(package.begin_file(""));
  const auto refused = package.begin_file("\\WMERAKOND\\b.exe");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("entry count 31"), std::string::npos);

  EXPECT_EQ(package.directory().entry_count, package_entry_limit);
  EXPECT_EQ(package.directory().entries[0].block_count, 1u);
  EXPECT_EQ(package.directory().entries[1].block_count, 0u);
  EXPECT_EQ(package.directory().entries[2].block_count, 0xFFFFu);
  EXPECT_EQ(package.data_file().size(), 2u + 2u * 0xFFFF + 1u);
}

TEST(PackageNames, OnlyPathsBelowTheTargetRootAreSafe) {
  for (const char* name :
       {"\\WMERAKOND\\TDB\\text.txt", "\\WMERAKOND\\merakon.exe", "readme.txt",
        "\\WMERAKOND\\Ratgeber f\xFCr Vereinsbuchf\xFChrung.pdf", "\\WMERAKOND\\..config",
        "\\WMERAKOND\\CONFIG.SYS", "\\WMERAKOND\\COM10"})
    EXPECT_TRUE(package_name_is_safe(name)) << name;
  for (const char* name : {"",
                           "C:\\x",
                           "c:x",
                           "\\\\server\\share\\x",
                           "//server/share/x",
                           "\\/server\\x",
                           "\\\\?\\C:\\x",
                           "\\\\.\\PhysicalDrive0",
                           "\\WMERAKOND\\..\\x",
                           "/WMERAKOND/../x",
                           "..\\x",
                           "\\WMERAKOND\\...\\x",
                           "\\WMERAKOND\\ .\\x",
                           "\\WMERAKOND\\TDB\\",
                           "\\WMERAKOND\\.",
                           "\\WMERAKOND\\x.txt:stream",
                           "\\WMERAKOND\\CON",
                           "\\WMERAKOND\\nul.txt",
                           "\\WMERAKOND\\aux ",
                           "\\WMERAKOND\\com1.dat",
                           "\\WMERAKOND\\LPT\xB9",
                           "\\WMERAKOND\\a?.txt",
                           "\\WMERAKOND\\a\tb",
                           // Windows strips a trailing dot or blank: another entry's file.
                           "\\WMERAKOND\\TDB\\text.txt.",
                           "\\WMERAKOND\\BUCH\\PP.DAT ",
                           "\\WMERAKOND.\\TDB\\text.txt",
                           "\\WMERAKOND \\MERAKON.EXE"})
    EXPECT_FALSE(package_name_is_safe(name)) << name;
}

TEST(PackageNames, CheckNamesTheFirstUnsafeEntry) {
  const std::vector<File> files{{"\\WMERAKOND\\a", {}}, {"", {}}, {"\\WMERAKOND\\..\\x", {}}};
  const auto checked = check_package_names(pack(files).directory);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().index, 3u);
  EXPECT_EQ(checked.error().offset, 1u + 2 * 63);
  MemorySource source(Bytes{});
  std::vector<std::uint8_t> scratch(package_block_limit);
  const auto whole = check_package(pack(files).directory, source,
                                   PackageBlockBuffer(scratch.data(), scratch.size()));
  ASSERT_FALSE(whole.ok());
  EXPECT_EQ(whole.error().message, checked.error().message);
}

}  // namespace
}  // namespace mk
