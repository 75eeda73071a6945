// Unit frage: the question window Tfragefrm with Ja, Nein, Abbrechen and Hilfe, shown by
// show_question (message_windows.h).
#pragma once

#include "runtime/choice.h"
#include "ui/form.h"

namespace mk {

class Tfragefrm : public ui::Form {
 public:
  Tfragefrm();

  ui::Label Label1{*this, "Label1"};
  ui::Image Image1{*this, "Image1"};
  // Declared in the order in which Escape looks for an enabled cancel button: button_esc, then
  // button_nein (its kind makes it one). Tab goes ja, nein, esc, Hilfe (set in the constructor).
  ui::Button button_ja{*this, "button_ja", ui::ButtonKind::ok};
  ui::Button button_esc{*this, "button_esc", ui::ButtonKind::custom};
  ui::Button button_Hilfe{*this, "button_Hilfe", ui::ButtonKind::help};
  ui::Button button_nein{*this, "button_nein", ui::ButtonKind::no};

  void FormActivate();
  void FormKeyDown(int& key);
  void button_jaClick();
  void button_neinClick();
  void button_escClick();
  void button_HilfeClick();

  // yes, no or cancelled. Set to the default answer before the window is shown: it has the focus
  // then, and a window closed without a button (its close box) gives it.
  Choice answer = Choice::no;
};

}  // namespace mk
