#include "backup/inputzeiglws.h"

#include <string>

#include "backup/backup_format.h"
#include "backup/backup_state.h"

namespace mk {

Tinputzeiglwsfrm::Tinputzeiglwsfrm() : ui::Form("Tinputzeiglwsfrm") {
  set_caption("");
  set_client_size(478, 315);
  border_style = ui::BorderStyle::single;
  system_menu = false;
  position = ui::Position::screen_center;

  const ui::Font text_font{"Arial", 15, 0, ui::colors::window_text};
  Label1.auto_size = false;
  Label1.layout = ui::Layout::center;
  Label1.set_font(text_font);
  Label1.set_bounds({24, 16, 437, 25});
  Label3.auto_size = false;
  Label3.set_font(text_font);
  Label3.set_text("Bitte w\xE4hlen Sie das entsprechende Laufwerk aus");
  Label3.set_bounds({24, 48, 333, 25});
  RadioGroup1.set_text("Laufwerke");
  RadioGroup1.set_bounds({96, 88, 185, 52});
  button_ok.set_bounds({328, 264, 113, 33});
  button_ok.set_enabled(false);

  on_activate = [this] { FormActivate(); };
  RadioGroup1.on_click = [this] { RadioGroup1Click(); };
  button_ok.on_click = [this] { button_okClick(); };
}

void Tinputzeiglwsfrm::FormActivate() {
  set_modal_result(ui::ModalResult::none);
  backup.chosen_backup_drive_index = 0;
  Label1.set_text(std::string(backup_folder.substr(1)) + " auf verschiedenen Laufwerken gefunden");
  RadioGroup1.set_height(backup.found_backup_drive_count * 20 + 32);
  RadioGroup1.clear_items();
  for (std::uint8_t i = 0; i < backup.found_backup_drive_count; ++i)
    RadioGroup1.add_item(backup.found_backup_drives[i].str() + "   ");
}

void Tinputzeiglwsfrm::RadioGroup1Click() {
  backup.chosen_backup_drive_index = static_cast<std::uint8_t>(RadioGroup1.item_index() + 1);
  button_ok.set_enabled(true);
}

// The button's kind closes the window.
void Tinputzeiglwsfrm::button_okClick() {}

}  // namespace mk
