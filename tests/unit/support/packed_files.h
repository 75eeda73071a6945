// Installation packages for tests whose files are given as the blocks they are cut into: the cut
// merakon-kit makes or another one the setup must read as well (an empty block, a short block in
// the middle), written by the package writer of formats/package_format.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/package_format.h"

namespace mk::test {

struct PackedFile {
  std::string name;  // empty: a gap, which has no blocks
  std::vector<std::vector<std::uint8_t>> blocks;
};

struct PackedFiles {
  PackageDirectory directory;
  std::vector<std::uint8_t> directory_file;  // d_meraD.000
  std::vector<std::uint8_t> data_file;       // d_meraD.dat
};

// A block or name that the writer refuses fails the test.
inline PackedFiles pack(const std::vector<PackedFile>& files) {
  MemoryPackage package;
  for (const PackedFile& f : files) {
    EXPECT_TRUE(package.begin_file(f.name)) << f.name;
    for (const auto& block : f.blocks) EXPECT_TRUE(package.add_block(block)) << f.name;
  }
  return {package.directory(), package.directory_file(), package.data_file()};
}

}  // namespace mk::test
