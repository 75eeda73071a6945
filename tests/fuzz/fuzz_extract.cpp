// The whole extraction of the installation package onto drive C, with the package in C:\SRC and
// the installation folders made: the input is d_meraD.000 (its first 1891 bytes) followed by
// d_meraD.dat. A run that is not reported as done, the package check's refusal included, leaves
// the drive as it was (the files are written under work names and put in place all together);
// a run reported as done has written every program file with exactly the bytes of its blocks.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/typed_file.h"
#include "formats/package_format.h"
#include "fuzz_support.h"
#include "package/extract.h"
#include "runtime/shared_state.h"
#include "ui/form.h"

namespace {

using namespace mk;
using fuzz::Input;

std::map<std::string, std::vector<std::uint8_t>> drive_files(const fuzz::Program& program) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (auto& [path, bytes] : program.snapshot()) files[path] = std::move(bytes);
  return files;
}

// The bytes of a file read through the platform (case-insensitive), or nullopt.
std::optional<std::vector<std::uint8_t>> platform_bytes(const std::string& path) {
  TypedFile file;
  set_file_mode(FileMode::read_only);
  if (file.open(path, 1) != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::max<std::int64_t>(file.size().records, 0)));
  if (!bytes.empty()) static_cast<void>(file.read_some(bytes));
  file.close_silently();
  return bytes;
}

void extraction(Input in, const PackageDirectory& directory, bool sound) {
  fuzz::Program& program = fuzz::Program::fresh(true);
  for (const char* folder : {"BUCH", "TDB", "EXPORT", "BILDER", "SPOOL"})
    program.make_folder(std::string("WMERAKOND/") + folder);
  program.write("SRC/d_meraD.000", in.first(std::min(in.size(), package_directory_size)));
  program.write("SRC/d_meraD.dat", in.size() > package_directory_size
                                       ? in.subspan(package_directory_size)
                                       : Input{});
  const auto before = drive_files(program);
  shared().source_dir = "C:\\SRC\\";
  ui::Form window("Tsetupfrm");
  ui::Label status_line{window, "Label5"};
  const ExtractOutcome outcome = extract_package(status_line);
  if (!sound) {
    MK_FUZZ_CHECK(!outcome.ok);
    MK_FUZZ_CHECK(drive_files(program) == before);
    return;
  }
  if (!outcome.ok) {
    MK_FUZZ_CHECK(drive_files(program) == before);
    return;
  }
  // Each file holds its entry's blocks; with two entries for one file the later one counts.
  std::map<std::vector<std::string>, std::vector<std::uint8_t>> expected;
  MemorySource source(in.subspan(package_directory_size));
  PackageBlockReader reader(source);
  static std::array<std::uint8_t, package_block_limit> scratch;
  const auto used = directory.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    if (used[i - 1].name.empty()) continue;
    std::vector<std::uint8_t> content;
    for (std::size_t b = 1; b <= used[i - 1].block_count; ++b) {
      const auto block = reader.next_block(scratch, i, b);
      MK_FUZZ_CHECK(block.ok());
      content.insert(content.end(), block.value().begin(), block.value().end());
    }
    expected[fuzz::path_components(used[i - 1].name.view())] = std::move(content);
  }
  for (const PackageEntry& e : used) {
    if (e.name.empty()) continue;
    const auto bytes = platform_bytes(e.name.str());
    MK_FUZZ_CHECK(bytes.has_value());
    MK_FUZZ_CHECK(*bytes == expected[fuzz::path_components(e.name.view())]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in(data, size);
  const auto directory = decode_package_directory(in);
  if (!directory) {
    extraction(in, {}, false);
    return 0;
  }
  static std::array<std::uint8_t, package_block_limit> scratch;
  MemorySource blocks(in.subspan(package_directory_size));
  extraction(in, directory.value(), check_package(directory.value(), blocks, scratch).ok());
  return 0;
}
