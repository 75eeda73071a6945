// Unit setupzeiglws: the drive chooser Tsetupzeiglwsfrm. The main window opens it when the drive
// scan found the installation folder on more than one drive; the choice comes back in
// shared.chosen_drive_index (1-based position in shared.found_drives, 0 = nothing chosen).
#pragma once

#include "ui/form.h"

namespace mk {

class Tsetupzeiglwsfrm : public ui::Form {
 public:
  Tsetupzeiglwsfrm();

  ui::Label Label1{*this, "Label1"};
  ui::Label Label3{*this, "Label3"};
  ui::RadioGroup RadioGroup1{*this, "RadioGroup1"};
  ui::Button button_ok{*this, "button_ok", ui::ButtonKind::close};

  void FormActivate();
  void RadioGroup1Click();
  void button_okClick();
};

}  // namespace mk
