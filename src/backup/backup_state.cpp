/*
 * Holds the single program-wide backup state and can reset it or set its drive.
 */
#include "backup/backup_state.h"

namespace mk {

BackupState backup;

void reset_backup_state() {
  backup.set_data.close_silently();
  static_cast<BackupValues&>(backup) = BackupValues{};
}

void set_backup_drive(char letter) {
  backup.backup_drive = letter;
  // 'A' gives 1 and 'C' gives 3.
  backup.backup_drive_number = static_cast<std::uint8_t>(letter - 64);
}

}  // namespace mk
