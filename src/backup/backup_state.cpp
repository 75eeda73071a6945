#include "backup/backup_state.h"

namespace mk {

BackupState backup;

void reset_backup_state() {
  if (backup.set_data.is_open()) backup.set_data.close();
  clear_io_result();
  static_cast<BackupValues&>(backup) = BackupValues{};
}

void set_backup_drive(char letter) {
  backup.backup_drive = letter;
  backup.backup_drive_number = static_cast<std::uint8_t>(letter - 64);
}

}  // namespace mk
