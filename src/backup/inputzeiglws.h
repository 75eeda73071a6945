// Unit inputzeiglws: Tinputzeiglwsfrm, the chooser among the drives that hold a backup folder,
// opened by the drive window in restore mode when it found more than one. The choice comes back
// in backup.chosen_backup_drive_index (1-based; 0 when none was picked).
#pragma once

#include "runtime/drive_chooser.h"

namespace mk {

class Tinputzeiglwsfrm : public DriveChooser {
 public:
  Tinputzeiglwsfrm();

  void FormActivate();
};

}  // namespace mk
