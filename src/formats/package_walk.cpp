/*
 * Walks the directory's used entries in order, skipping unnamed gaps, and feeds each entry's
 * blocks from the reader to the sink between begin_file and end_file; the first refusal stops the
 * walk with the 1-based entry number.
 */
#include "formats/package_walk.h"

namespace mk {

std::optional<PackageWalkStop> walk_package_files(const PackageDirectory& directory,
                                                  PackageBlockReader& reader,
                                                  PackageBlockBuffer buffer, PackageSink& sink) {
  const auto used = directory.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    const PackageEntry& entry = used[i - 1];
    if (entry.name.empty()) continue;
    if (!sink.begin_file(i, entry)) return PackageWalkStop{i, true, {}};
    for (std::size_t b = 1; b <= entry.block_count; ++b) {
      auto block = reader.next_block(buffer, i, b);
      // A reader refusal carries the reader's error; sink stops carry an empty one.
      if (!block) return PackageWalkStop{i, false, block.error()};
      if (!sink.add(block.value())) return PackageWalkStop{i, true, {}};
    }
    if (!sink.end_file(i)) return PackageWalkStop{i, true, {}};
  }
  return std::nullopt;
}

}  // namespace mk
