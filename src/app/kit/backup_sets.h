// Backup sets in host folders, for backup list / verify / restore: where a set's two files are,
// and the check of a whole set against what the backup module's restore accepts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/console.h"
#include "formats/backup_format.h"

namespace mk::kit {

struct SetFiles {
  std::string name;  // MKN00000
  std::int64_t number = 0;
  std::filesystem::path catalog;  // .W01
  std::filesystem::path data;     // .001
};

// The sets in a folder, by number; names are matched without regard to case. A set whose
// catalog or data file is missing is listed with that path empty.
std::vector<SetFiles> sets_in_folder(const std::filesystem::path& folder);

// A set named by the path of either of its files or by the path without extension.
std::optional<SetFiles> locate_set(const std::filesystem::path& path, Console& console);

struct SetSummary {
  SetCatalog catalog;
  std::size_t blocks = 0;
  std::uint64_t records = 0;
};

// The checks of a whole set, each problem reported: the catalog and the data file's length
// against the catalog's blocks first (structure), then every block with the restore's own block
// reader, in the set's order (read_blocks, or block for each block a restore reads), then the
// summary (finish: nullopt when the set is not sound). A problem is what the program's restore
// refuses; what it takes but a maker would not mean (a short last block, bytes after the last
// block, stored bytes beyond a record) is a warning.
class SetCheck {
 public:
  SetCheck(const SetFiles& set, Console& console);
  ~SetCheck();
  SetCheck(const SetCheck&) = delete;
  SetCheck& operator=(const SetCheck&) = delete;

  // False when the blocks cannot be checked (no catalog, no data file size); problems of the
  // structure are reported but leave the blocks checkable.
  bool structure();
  void read_blocks();  // every block from the data file, as far as it goes
  void block(std::size_t entry_number, Bytes block);
  std::optional<SetSummary> finish();
  bool sound() const;  // no problem reported so far
  // The catalog as structure() read it (empty before, or when it could not be read).
  const SetCatalog& catalog() const;

 private:
  class Verifier;
  std::unique_ptr<Verifier> verifier_;
};

// The set's two files against SHA256SUMS in their folder, when it holds one; each difference is a
// problem. False when a file differs or the list cannot be used.
bool check_set_checksums(const SetFiles& set, Console& console);

// The checksums, then structure, every block read from the data file, finish.
std::optional<SetSummary> verify_set(const SetFiles& set, Console& console);

}  // namespace mk::kit
