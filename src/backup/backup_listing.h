// The existing backups listing: the sets in the backup folder of the backup drive, shown oldest
// first in the table browser when there is more than one, and the opening of the chosen set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace mk {

inline constexpr std::size_t backup_list_capacity = 1000;

struct BackupListEntry {
  std::uint16_t number = 0;
  FileTime date = 0;
  std::string date_text;  // the platform's date-time text, at most 20 characters
};

// The .001 files of backup.backup_drive's backup folder in ascending order of their date (equal
// dates in the order found); at most the newest backup_list_capacity of them.
std::vector<BackupListEntry> scan_backup_sets();

// False when the user cancelled or the chosen set cannot be opened; otherwise backup.set_number
// is the chosen set, its .001 file is open in backup.set_data and backup.set_catalog holds its
// catalog record.
[[nodiscard]] bool choose_backup_set();

}  // namespace mk
