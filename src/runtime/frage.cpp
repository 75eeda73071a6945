/*
 * Builds the question window: a word-wrapped label, a question icon and a row of four buttons,
 * with key preview so that the form sees F1 first. Each button's click only sets answer, except
 * Hilfe, which opens help. show_question sets the captions and the default answer before
 * show_modal and reads answer afterwards. FormActivate puts the focus on the button of the default
 * answer.
 */
#include "runtime/frage.h"

#include "runtime/message_windows.h"

namespace mk {

Tfragefrm::Tfragefrm() : ui::Form("Tfragefrm") {
  set_caption("Frage");
  set_client_size(621, 131);
  border_style = ui::BorderStyle::single;
  system_menu = false;
  position = ui::Position::screen_center;
  key_preview = true;

  Label1.auto_size = false;
  Label1.word_wrap = true;
  Label1.layout = ui::Layout::center;
  Label1.set_bounds({72, 12, 537, 49});
  Label1.set_font({"Arial", 15, 0, ui::colors::window_text});

  Image1.picture = "question";
  Image1.set_bounds({16, 20, 32, 32});

  // The row of four buttons centred in the window, spaced as in the information window.
  button_ja.set_text("&OK");
  button_ja.set_bounds({62, 84, 110, 33});
  button_nein.set_bounds({191, 84, 110, 33});
  button_esc.set_text("&Abbrechen");
  // Escape and this button give the cancel modal result; its click handler records cancelled as
  // the answer.
  button_esc.is_cancel = true;
  button_esc.modal_result = ui::ModalResult::cancel;
  button_esc.set_bounds({320, 84, 110, 33});
  button_Hilfe.set_bounds({449, 84, 110, 33});
  // The tab order is set explicitly because the buttons are declared in a different order, esc and
  // Hilfe before nein.
  button_ja.tab_order = 0;
  button_nein.tab_order = 1;
  button_esc.tab_order = 2;
  button_Hilfe.tab_order = 3;

  on_activate = [this] { FormActivate(); };
  on_key_down = [this](int& key) { FormKeyDown(key); };
  on_key_up = [this](int& key) { FormKeyDown(key); };
  button_ja.on_click = [this] { button_jaClick(); };
  button_nein.on_click = [this] { button_neinClick(); };
  button_esc.on_click = [this] { button_escClick(); };
  button_Hilfe.on_click = [this] { button_HilfeClick(); };
}

void Tfragefrm::FormActivate() {
  // Only a yes default focuses Ja; any other value of answer, cancelled included, focuses Nein.
  if (answer == Choice::yes) {
    button_ja.set_focus();
  } else {
    button_nein.set_focus();
  }
}

void Tfragefrm::FormKeyDown(int& key) {
  // F1 acts as a click on Hilfe, which opens the help page of the current help number.
  if (key == ui::key_f1) button_Hilfe.perform_click();
}

void Tfragefrm::button_jaClick() { answer = Choice::yes; }

void Tfragefrm::button_neinClick() { answer = Choice::no; }

void Tfragefrm::button_escClick() { answer = Choice::cancelled; }

void Tfragefrm::button_HilfeClick() { show_help(); }

}  // namespace mk
