// The package work that package build / verify / extract and medium build / verify share: the
// inputs of a package and their checks, the writing of the package, and the check of a package
// in a folder as the setup's reader takes it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/kit/checksums.h"
#include "app/kit/console.h"
#include "app/kit/host_files.h"
#include "crypto/sha256.h"

namespace mk::kit {

struct PackageInput {
  std::string target;  // code page 1252
  fs::path source;
  std::string origin;  // where the maker named it: "manifest:3" or the source path
};

// Every file below root, its target path its path below root; left out (in one warning) are
// hidden files and folders, editor backups, names matching `excludes` (* and ?, against the name
// or the path below root with "/") and the package's own files in out_dir. The catalog first,
// then by path as Windows sorts it.
bool collect_tree(const fs::path& root, const fs::path& out_dir,
                  std::span<const std::string> excludes, std::vector<PackageInput>& inputs,
                  Console& console);
// The lines "TARGET | SOURCE" of a manifest.
bool collect_manifest(const fs::path& manifest, std::vector<PackageInput>& inputs,
                      Console& console);
// Everything the format and the setup demand of the inputs, the catalog's content included.
bool check_inputs(const std::vector<PackageInput>& inputs, Console& console);

struct WrittenPackage {
  Sha256Digest directory{};
  Sha256Digest data{};
};

// Writes d_meraD.dat and d_meraD.000 into the folder (replacing them only with `replace`); with
// `hashed` the digests of both as they were written.
bool write_package(const OutputFolder& folder, const std::vector<PackageInput>& inputs,
                   bool replace, Console& console, WrittenPackage* hashed = nullptr);

struct PackageSummary {
  std::size_t files = 0;
  std::size_t blocks = 0;
  std::uint64_t bytes = 0;
};

// The package in `folder` as the setup reads it, each finding reported: the directory, every
// block, the catalog as entry 1 with every message the program shows, and the two files against
// the checksum list when `sums` has one. Nullopt when there is a problem.
std::optional<PackageSummary> verify_package(const fs::path& folder, const FolderChecksums& sums,
                                             Console& console);

// Judges the bytes of a text.txt as the program's loader and lookups would; false on a problem.
bool check_catalog_content(Bytes text_txt, const std::string& where, Console& console);

}  // namespace mk::kit
