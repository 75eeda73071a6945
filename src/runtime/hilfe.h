// Unit hilfe: the help window Thilfefrm with the ten lines of one help page, shown by show_help
// (message_windows.h).
#pragma once

#include "ui/form.h"

namespace mk {

class Thilfefrm : public ui::Form {
 public:
  Thilfefrm();

  ui::Image Image1{*this, "Image1"};
  ui::StaticText StaticText1{*this, "StaticText1"};
  ui::Button button_ende{*this, "button_ende", ui::ButtonKind::close};

  void FormActivate();
  void button_endeClick();

 private:
  bool activated_before_ = false;
};

}  // namespace mk
