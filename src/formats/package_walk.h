// The one loop over the files of an installation package: every named entry's blocks, in
// directory order, read with PackageBlockReader and handed to a sink. The setup installs through
// it (package/extract.h), merakon-kit lists, verifies and extracts through it. What becomes of a
// file is the sink's: the setup writes it under its work name and starts the environment after
// entry 1, the kit makes the parent folders, counts and hashes.
#pragma once

#include <cstddef>
#include <optional>

#include "formats/format_result.h"
#include "formats/package_format.h"
#include "text/endian.h"

namespace mk {

class PackageSink {
 public:
  virtual ~PackageSink() = default;
  // A named entry begins (gaps have no blocks and are passed over). False stops the walk; the
  // sink has told why.
  virtual bool begin_file(std::size_t entry, const PackageEntry& e) = 0;
  virtual bool add(Bytes block) = 0;
  // The entry's last block has been added.
  virtual bool end_file(std::size_t entry) = 0;
};

struct PackageWalkStop {
  std::size_t entry = 0;  // the entry under way
  bool by_sink = false;   // the sink stopped it; otherwise the reader refused a block (error)
  FormatError error;
};

// Hands the files of `directory` to the sink, reading from the reader's position; nullopt when
// every file went through, otherwise where and why the walk stopped.
std::optional<PackageWalkStop> walk_package_files(const PackageDirectory& directory,
                                                  PackageBlockReader& reader,
                                                  PackageBlockBuffer buffer, PackageSink& sink);

}  // namespace mk
