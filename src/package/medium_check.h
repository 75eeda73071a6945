// The setup's check of its installation medium against the checksum list (package/
// checksum_list.h) when the source folder holds one. Every listed file the setup reads is hashed
// while it is read, never read a second time for it. The list adds failures of its own and
// changes none of the setup's: a list that is there but cannot be read or decoded, a file the
// setup reads that it leaves out, a digest that differs, and a read that fails where only the
// list has the setup read (bytes of a file the installation does not use) make the medium
// damaged. A file that is missing or cannot be read where the setup reads it anyway fails as it
// does without a list. The first damage found is kept: the extraction reports it and replaces
// nothing. Without the list nothing is checked and nothing changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/sha256.h"
#include "formats/checksum_list.h"

namespace mk {

class MediumCheck {
 public:
  // Reads source_dir + "SHA256SUMS" (source_dir ends with "\"), when there is such an entry.
  void load(const std::string& source_dir);

  // Whether the list names a file of the source folder (name: code page 1252, no folder).
  bool listed(std::string_view name) const;
  // A file the setup reads: a list that leaves it out vouches for less than the setup installs.
  void require_listed(std::string_view name);
  // A listed file was read whole: its digest is compared.
  void read_whole(std::string_view name, const Sha256Digest& digest);
  // A listed file could not be read where only the list wanted it read (code: the I/O result).
  void unreadable(std::string_view name, int code);

  bool damaged() const { return damaged_; }
  // The file the first damage belongs to, and 0 for a digest or a list that is wrong, or the
  // I/O result that kept a file from being read.
  const std::string& damaged_file() const { return damaged_file_; }
  int damage_code() const { return damage_code_; }

 private:
  void damage(std::string_view name, int code);

  std::optional<ChecksumList> list_;
  bool damaged_ = false;
  std::string damaged_file_;
  int damage_code_ = 0;
};

// The files of a medium that the setup reads, as far as `present` finds them in its folder: the
// package's two files, each manual and, with its catalog, the initial data set's two files. A
// checksum list must name every one of them.
std::vector<std::string> files_the_setup_reads(
    const std::function<bool(const std::string& name)>& present);

// A digest taken only when the file is listed: the hash costs nothing on a medium without it.
class OptionalHash {
 public:
  explicit OptionalHash(bool wanted) {
    if (wanted) hash_.emplace();
  }
  bool wanted() const { return hash_.has_value(); }
  void update(Bytes data) {
    if (hash_) hash_->update(data);
  }
  Sha256Digest finish() { return hash_ ? hash_->finish() : Sha256Digest{}; }

 private:
  std::optional<Sha256> hash_;
};

}  // namespace mk
