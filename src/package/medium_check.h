// The setup's check of its installation medium against the checksum list (package/
// checksum_list.h) when the source folder holds one. Every listed file the setup reads is hashed
// while it is read, never read a second time for it; a digest that differs, a listed file that
// cannot be read, and a list that cannot be read or decoded make the medium damaged. The first
// damage found is kept: the extraction reports it and replaces nothing. Without the list nothing
// is checked and nothing changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/sha256.h"
#include "package/checksum_list.h"

namespace mk {

class MediumCheck {
 public:
  // Reads source_dir + "SHA256SUMS" (source_dir ends with "\").
  void load(const std::string& source_dir);

  // Whether the list names a file of the source folder (name: code page 1252, no folder).
  bool listed(std::string_view name) const;
  // A listed file was read whole: its digest is compared.
  void read_whole(std::string_view name, const Sha256Digest& digest);
  // A listed file could not be opened or read (code: the I/O result).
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
