#include "runtime/hilfe.h"

#include <optional>

#include "runtime/message_windows.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"

namespace mk {

Thilfefrm::Thilfefrm() : ui::Form("Thilfefrm") {
  set_caption("Hilfe");
  set_client_size(633, 341);
  border_style = ui::BorderStyle::single;
  // The normal title-bar buttons: the system menu with the close box, minimise and maximise.
  system_menu = true;
  minimize_box = true;
  maximize_box = true;
  position = ui::Position::screen_center;
  key_preview = true;

  Image1.picture = "help";
  Image1.set_bounds({16, 16, 32, 32});

  StaticText1.set_bounds({16, 64, 601, 201});
  StaticText1.set_font({"Lucida Console", 13, 0, ui::colors::window_text});

  button_ende.set_bounds({261, 290, 110, 33});

  on_activate = [this] { FormActivate(); };
  button_ende.on_click = [this] { button_endeClick(); };
}

void Thilfefrm::FormActivate() {
  // Active again after a catalog report on top of it: the caption was reported already.
  std::optional<QuietMissingTexts> quiet;
  if (activated_before_) quiet.emplace();
  activated_before_ = true;
  button_ende.set_text(button_caption(msg::caption_close));
}

void Thilfefrm::button_endeClick() { close(); }

}  // namespace mk
