// Unit setupzeiglws: the drive chooser Tsetupzeiglwsfrm. The main window opens it when the drive
// scan found the installation folder on more than one drive; the choice comes back in
// shared.chosen_drive_index (1-based position in shared.found_drives, 0 = nothing chosen).
#pragma once

#include "runtime/drive_chooser.h"

namespace mk {

class Tsetupzeiglwsfrm : public DriveChooser {
 public:
  Tsetupzeiglwsfrm();

  void FormActivate();
};

}  // namespace mk
