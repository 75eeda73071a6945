// The backup module's own program-wide state: what the backup window, the medium test, the drive
// windows and the set listing share during one run (and keep between runs). The program-wide
// shared state (info_subst, ...) is in runtime/.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "backup/backup_run.h"
#include "files/typed_file.h"
#include "formats/backup_format.h"
#include "text/short_string.h"

namespace mk {

inline constexpr std::size_t found_backup_drive_limit = 10;

// The values of the state, which a reset gives back their start values.
struct BackupValues {
  bool in_setup = false;                 // the setup runs the window for its restore
  ShortString<164> backup_window_title;  // the caption of the window and of the set listing
  std::uint8_t backup_mode = 0;          // 0 restore, nonzero backup
  char backup_drive = 'C';               // 'A'..'Z', the drive of the backup medium
  std::uint8_t backup_drive_number = 0;  // backup_drive - 64 (A = 1), for free-space queries
  std::uint8_t backup_no_cancel = 0;     // 1: the medium problems offer no Abbrechen

  std::int32_t progress_count = 0;    // progress steps of this run
  std::int32_t progress_total = 0;    // denominator in hundreds of records, at least 1 once running
  std::int32_t progress_percent = 0;  // last shown, 0..100

  std::int32_t set_number = 0;  // the set being restored
  std::string set_name;         // MKNnnnnn of the set being written or read
  CatalogRecord set_catalog{};  // its catalog record as read (restore)
  bool set_data_created = false;  // the backup created the .001 file (to remove on failure)

  BackupCounter backup_counter;  // record 0 of the counter file
  std::int32_t backup_tag = 0;   // the host application's value; always 0 in this program

  // Drives that hold backup_folder, found by the drive window in restore mode.
  std::uint8_t found_backup_drive_count = 0;
  std::array<ShortString<1>, found_backup_drive_limit> found_backup_drives{};
};

struct BackupState : BackupValues {
  TypedFile set_data;  // the .001 file of the set while a run has it open
};

extern BackupState backup;

// The start values again, with an open set file closed: a fresh program state for tests.
void reset_backup_state();

// backup_drive := letter and backup_drive_number := letter - 64.
void set_backup_drive(char letter);

}  // namespace mk
