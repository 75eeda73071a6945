/*
 * Builds the information window: an icon, a centred word-wrapped label and the OK, Abbrechen and
 * Hilfe buttons. The routines in message_windows set its caption and text and enable its buttons,
 * then read choice() after the modal show. Clicks on OK and Abbrechen record their choice, and any
 * other close leaves closed. The captions of Abbrechen and Hilfe are looked up in the catalog on
 * each activation.
 */
#include "runtime/info.h"

#include <optional>

#include "runtime/message_windows.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"

namespace mk {

Tinfofrm::Tinfofrm() : ui::Form("Tinfofrm") {
  set_caption("infofrm");
  set_client_size(588, 145);
  border_style = ui::BorderStyle::single;
  system_menu = false;
  position = ui::Position::screen_center;
  key_preview = true;

  Image1.picture = "info";
  Image1.set_bounds({16, 24, 32, 32});

  Label1.auto_size = false;
  Label1.word_wrap = true;
  Label1.layout = ui::Layout::center;
  Label1.set_bounds({64, 12, 513, 57});
  Label1.set_font({"Arial", 15, 0, ui::colors::window_text});

  // OK keeps this fixed caption; only Abbrechen and Hilfe take theirs from the catalog in
  // FormActivate.
  button_ok.set_text("&OK");
  button_ok.set_bounds({110, 96, 110, 33});
  button_esc.set_text("&Abbrechen");
  button_esc.set_bounds({239, 96, 110, 33});
  button_Hilfe.set_bounds({368, 96, 110, 33});

  on_activate = [this] { FormActivate(); };
  on_key_down = [this](int& key) { FormKeyDown(key); };
  on_key_up = [this](int& key) { FormKeyDown(key); };
  button_ok.on_click = [this] { button_okClick(); };
  button_esc.on_click = [this] { button_escClick(); };
  button_Hilfe.on_click = [this] { button_HilfeClick(); };
}

void Tinfofrm::FormActivate() {
  // Activated again after a help window or a catalog report on top of it: the missing captions
  // were reported the first time, and reporting them again would open report after report.
  std::optional<QuietMissingTexts> quiet;
  // quiet lives until FormActivate returns, so on a repeat activation both caption lookups below
  // run quietened.
  if (activated_before_) quiet.emplace();
  activated_before_ = true;
  button_esc.set_text(button_caption(msg::caption_cancel));
  button_Hilfe.set_text(button_caption(msg::caption_help));
}

void Tinfofrm::FormKeyDown(int& key) {
  // F1 on key down or key up opens help through the Hilfe button's click.
  if (key == ui::key_f1) button_Hilfe.perform_click();
}

// Only these two clicks change choice_, so a close by any other way reports closed.
void Tinfofrm::button_okClick() { choice_ = Choice::ok; }

void Tinfofrm::button_escClick() { choice_ = Choice::cancelled; }

void Tinfofrm::button_HilfeClick() { show_help(); }

}  // namespace mk
