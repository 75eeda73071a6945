// The installation package's codecs: the input is d_meraD.000 (its first 1891 bytes) followed
// by d_meraD.dat. The directory is decoded and encoded again; every target path judged safe is
// checked against a plain reading of Windows paths; the blocks are read with sources that hand
// out their bytes in pieces of every size, with the same outcome. (fuzz_extract runs the whole
// extraction over the same inputs.)
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/package_format.h"
#include "fuzz_support.h"

namespace {

using namespace mk;
using fuzz::Input;

// Hands out at most `piece` bytes per read.
class PieceSource final : public ByteSource {
 public:
  PieceSource(Input data, std::size_t piece) : data_(data), piece_(piece) {}
  std::size_t read(MutableBytes out) override {
    const std::size_t n = std::min({out.size(), piece_, data_.size() - pos_});
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
    pos_ += n;
    return n;
  }

 private:
  Input data_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

void safe_name_rules(std::string_view name) {
  if (!package_name_is_safe(name)) return;
  MK_FUZZ_CHECK(!name.empty() && name.back() != '\\' && name.back() != '/');
  MK_FUZZ_CHECK(!(name.size() >= 2 && (name[0] == '\\' || name[0] == '/') &&
                  (name[1] == '\\' || name[1] == '/')));
  for (const std::string& part : fuzz::path_components(name)) {
    MK_FUZZ_CHECK(part.find(':') == std::string::npos);
    // Windows strips a trailing dot or blank: such a name is another entry's file there.
    MK_FUZZ_CHECK(!part.empty() && part.back() != '.' && part.back() != ' ');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in(data, size);
  const auto directory = decode_package_directory(in);
  if (size < package_directory_size) MK_FUZZ_CHECK(!directory);
  if (!directory) return 0;
  std::array<std::uint8_t, package_directory_size> bytes{};
  MK_FUZZ_CHECK(encode_package_directory(directory.value(), bytes).ok());
  const auto again = decode_package_directory(bytes);
  MK_FUZZ_CHECK(again && again.value().entry_count == directory.value().entry_count &&
                std::equal(again.value().used().begin(), again.value().used().end(),
                           directory.value().used().begin()));
  for (const PackageEntry& e : directory.value().used()) safe_name_rules(e.name.view());

  const Input blocks = in.subspan(package_directory_size);
  static std::array<std::uint8_t, package_block_limit> scratch;
  MemorySource whole(blocks);
  const auto check = check_package(directory.value(), whole, scratch);
  const std::size_t piece = 1 + (size % 7);
  PieceSource pieces(blocks, piece);
  const auto again_in_pieces = check_package(directory.value(), pieces, scratch);
  MK_FUZZ_CHECK(check.ok() == again_in_pieces.ok());
  if (check) {
    MK_FUZZ_CHECK(check.value().content_bytes <= blocks.size());
    MK_FUZZ_CHECK(check.value().blocks == again_in_pieces.value().blocks);
    MK_FUZZ_CHECK(check.value().trailing_data == again_in_pieces.value().trailing_data);
  }
  return 0;
}
