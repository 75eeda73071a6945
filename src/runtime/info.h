// Unit info: the information window Tinfofrm, which carries every plain, error and message text.
// show_info, show_error and show_message (message_windows.h) fill and show it and return its
// choice.
#pragma once

#include "runtime/choice.h"
#include "ui/form.h"

namespace mk {

class Tinfofrm : public ui::Form {
 public:
  Tinfofrm();

  ui::Image Image1{*this, "Image1"};
  ui::Label Label1{*this, "Label1"};
  ui::Button button_ok{*this, "button_ok", ui::ButtonKind::ok};
  ui::Button button_esc{*this, "button_esc", ui::ButtonKind::cancel};
  ui::Button button_Hilfe{*this, "button_Hilfe", ui::ButtonKind::help};

  void FormActivate();
  void FormKeyDown(int& key);
  void button_okClick();
  void button_escClick();
  void button_HilfeClick();

  // OK or Abbrechen; closed while neither button has closed the window.
  Choice choice() const { return choice_; }

 private:
  bool activated_before_ = false;
  Choice choice_ = Choice::closed;
};

}  // namespace mk
