/*
 * Lays out a DriveChooser window and, when it is activated, offers the backup folder along with
 * the drive letters that find_backup_drives stored in backup.
 */
#include "backup/inputzeiglws.h"

#include <algorithm>
#include <span>

#include "backup/backup_state.h"
#include "formats/backup_format.h"

namespace mk {

Tinputzeiglwsfrm::Tinputzeiglwsfrm() : DriveChooser("Tinputzeiglwsfrm") {
  set_client_size(478, 315);
  Label1.set_bounds({24, 16, 437, 25});
  Label3.set_bounds({24, 48, 333, 25});
  RadioGroup1.set_bounds({96, 88, 185, 52});
  button_ok.set_bounds({328, 264, 113, 33});

  on_activate = [this] { FormActivate(); };
}

void Tinputzeiglwsfrm::FormActivate() {
  set_modal_result(ui::ModalResult::none);
  // The stored count is capped at the array's size, so a larger count cannot make first() reach
  // past the end of the array.
  const std::size_t found =
      std::min<std::size_t>(backup.found_backup_drive_count, backup.found_backup_drives.size());
  offer(backup_folder, std::span(backup.found_backup_drives).first(found));
}

}  // namespace mk
