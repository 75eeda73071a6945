// The drives of a platform that keeps Windows drive rules on top of storage of its own (the host
// platform's folders, the in-memory platform's trees): which letters are drives, which has a
// medium, the current drive and each drive's own current folder, and how a path text becomes a
// full path on one of them. The storage behind a drive stays with the platform (PerDrive).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_path.h"

namespace mk {

class DriveTable {
 public:
  // 0..25 for a letter 'A'..'Z' in either case, -1 for anything else.
  static int index(char letter);

  // A drive that is added again starts at its root. Other characters than letters are ignored.
  void add(char letter, bool has_medium);
  void remove(char letter);

  // C when it exists and nothing was made current, else the first drive; C when there is none.
  char current_drive() const;
  // "C:\" or "C:\A\B".
  std::string current_directory() const;
  // Makes `folder` (a full path on an existing drive) current, and its drive with it.
  void set_current(const winpath::FullPath& folder);

  // Parses `path` and makes it absolute against the current drive and the drive's own current
  // folder: the parse's code, path_not_found for a letter without a drive, not_ready for a drive
  // without a medium.
  int resolve(const std::string& path, bool pattern, winpath::FullPath& full,
              bool* trailing = nullptr) const;
  // A search pattern resolved and split into its folder and the pattern of its last component;
  // file_not_found when there is no last component (a root, a trailing separator).
  int resolve_search(const std::string& pattern, winpath::FullPath& folder,
                     std::string& name_pattern) const;

  // The free-space numbering: 0 the current drive, 1 A, 2 B, 3 C ... The letter when that drive
  // exists and has a medium, else nothing.
  std::optional<char> ready_drive(int drive_number) const;

 private:
  struct Drive {
    bool present = false;
    bool has_medium = false;
    std::vector<std::string> current;  // the current folder below the root
  };
  const Drive* find(char letter) const;

  std::array<Drive, 26> drives_{};
  std::optional<char> current_drive_;
};

// What a platform keeps for each drive letter, reached by the letter ('A'..'Z', upper case, as in
// a FullPath).
template <class Storage>
class PerDrive {
 public:
  Storage& operator[](char letter) { return slots_[static_cast<std::size_t>(letter - 'A')]; }
  const Storage& operator[](char letter) const {
    return slots_[static_cast<std::size_t>(letter - 'A')];
  }
  auto begin() { return slots_.begin(); }
  auto end() { return slots_.end(); }

 private:
  std::array<Storage, 26> slots_{};
};

}  // namespace mk
