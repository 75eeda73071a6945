// Unit setupzeiglws: the drive chooser Tsetupzeiglwsfrm. The main window opens it when the drive
// scan found the installation folder on more than one drive; choose() returns the chosen drive's
// position in shared().found_drives.
#pragma once

#include "runtime/drive_chooser.h"

namespace mk {

class Tsetupzeiglwsfrm : public DriveChooser {
 public:
  Tsetupzeiglwsfrm();

  void FormActivate();
};

}  // namespace mk
