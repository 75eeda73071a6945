// Unit inputzeiglws: Tinputzeiglwsfrm, the chooser among the drives that hold a backup folder,
// opened by the drive window in restore mode when it found more than one. The choice comes back
// in backup.chosen_backup_drive_index (1-based; 0 when none was picked).
#pragma once

#include "ui/form.h"

namespace mk {

class Tinputzeiglwsfrm : public ui::Form {
 public:
  Tinputzeiglwsfrm();

  ui::Label Label1{*this, "Label1"};
  ui::Label Label3{*this, "Label3"};
  ui::RadioGroup RadioGroup1{*this, "RadioGroup1"};
  ui::Button button_ok{*this, "button_ok", ui::ButtonKind::close};

  void FormActivate();
  void RadioGroup1Click();
  void button_okClick();
};

}  // namespace mk
