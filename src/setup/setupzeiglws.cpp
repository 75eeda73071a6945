#include "setup/setupzeiglws.h"

#include <string>

#include "runtime/shared_state.h"

namespace mk {
namespace {

constexpr int radio_item_height = 20;
constexpr int radio_group_frame = 32;  // the caption line and the frame around the items

ui::Font arial_15() { return {"Arial", 15, 0, ui::colors::window_text}; }

}  // namespace

Tsetupzeiglwsfrm::Tsetupzeiglwsfrm() : ui::Form("Tsetupzeiglwsfrm") {
  set_caption("");
  set_client_size(416, 315);
  position = ui::Position::screen_center;
  border_style = ui::BorderStyle::single;
  system_menu = false;

  Label1.auto_size = false;
  Label1.layout = ui::Layout::center;
  Label1.alignment = ui::Alignment::center;
  Label1.set_bounds({17, 16, 381, 25});
  Label1.set_font(arial_15());

  Label3.set_bounds({17, 52, 381, 17});
  Label3.auto_size = false;
  Label3.alignment = ui::Alignment::center;
  Label3.set_font(arial_15());
  Label3.set_text("Bitte w\xE4hlen Sie das entsprechende Laufwerk aus");

  RadioGroup1.set_text("Laufwerke");
  RadioGroup1.set_bounds({96, 88, 185, radio_group_frame});

  // Right of the radio group, so that a group of ten drives does not run into it.
  button_ok.set_text(std::string("&Schlie\xDF") + "en");  // the "e" would extend the escape
  button_ok.set_bounds({296, 266, 105, 33});
  button_ok.set_enabled(false);

  on_activate = [this] { FormActivate(); };
  RadioGroup1.on_click = [this] { RadioGroup1Click(); };
  button_ok.on_click = [this] { button_okClick(); };
}

void Tsetupzeiglwsfrm::FormActivate() {
  shared.chosen_drive_index = 0;
  Label1.set_text("WMERAKOND auf verschiedenen Laufwerken gefunden");
  RadioGroup1.set_height(shared.found_drive_count * radio_item_height + radio_group_frame);
  RadioGroup1.clear_items();
  for (std::uint8_t i = 0; i < shared.found_drive_count && i < shared.found_drives.size(); ++i)
    RadioGroup1.add_item(shared.found_drives[i].str() + "   ");
}

void Tsetupzeiglwsfrm::RadioGroup1Click() {
  if (RadioGroup1.item_index() < 0) return;
  shared.chosen_drive_index = static_cast<std::uint8_t>(RadioGroup1.item_index() + 1);
  button_ok.set_enabled(true);
}

void Tsetupzeiglwsfrm::button_okClick() { close(); }

}  // namespace mk
