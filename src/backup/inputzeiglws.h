// Unit inputzeiglws: Tinputzeiglwsfrm, the chooser among the drives that hold a backup folder,
// opened by the drive window in restore mode when it found more than one. choose() returns the
// chosen drive's position in backup.found_backup_drives.
#pragma once

#include "runtime/drive_chooser.h"

namespace mk {

class Tinputzeiglwsfrm : public DriveChooser {
 public:
  Tinputzeiglwsfrm();

  void FormActivate();
};

}  // namespace mk
