/*
 * Holds the behaviour shared by the drive-choice windows. The constructor sets the captions and
 * fonts and wires the two click handlers. offer clears any earlier choice and fills the headline
 * and the radio items, and choose shows the window modally and returns the index last clicked.
 * offer is what resets the choice, so it must run before choose.
 */
#include "runtime/drive_chooser.h"

#include <utility>

namespace mk {
namespace {

constexpr int radio_item_height = 20;
constexpr int radio_group_frame = 32;  // the caption line and the frame around the items

}  // namespace

DriveChooser::DriveChooser(std::string class_name) : ui::Form(std::move(class_name)) {
  set_caption("");
  border_style = ui::BorderStyle::single;
  system_menu = false;
  position = ui::Position::screen_center;

  const ui::Font text_font{"Arial", 15, 0, ui::colors::window_text};
  Label1.auto_size = false;
  Label1.layout = ui::Layout::center;
  Label1.set_font(text_font);
  Label3.auto_size = false;
  Label3.set_font(text_font);
  Label3.set_text("Bitte w\xE4hlen Sie das entsprechende Laufwerk aus");
  RadioGroup1.set_text("Laufwerke");
  button_ok.set_text("&Schlie\xDF" "en");  // a Close button's caption
  // The button stays disabled until RadioGroup1Click records a choice, so it cannot close the
  // window without one.
  button_ok.set_enabled(false);

  RadioGroup1.on_click = [this] { RadioGroup1Click(); };
  button_ok.on_click = [this] { button_okClick(); };
}

void DriveChooser::offer(std::string_view folder, std::span<const ShortString<1>> drives) {
  chosen_.reset();
  // Only one leading backslash is dropped: "\X" is shown as "X".
  if (!folder.empty() && folder.front() == '\\') folder.remove_prefix(1);
  Label1.set_text(std::string(folder) + " auf verschiedenen Laufwerken gefunden");
  // The group grows with the number of drives: three drives give 3 × 20 + 32 = 92.
  RadioGroup1.set_height(static_cast<int>(drives.size()) * radio_item_height + radio_group_frame);
  RadioGroup1.clear_items();
  for (const ShortString<1>& drive : drives) RadioGroup1.add_item(drive.str() + "   ");
}

void DriveChooser::RadioGroup1Click() {
  // A negative index means no item is selected; the earlier choice and the button's state stay as
  // they are.
  if (RadioGroup1.item_index() < 0) return;
  chosen_ = static_cast<std::size_t>(RadioGroup1.item_index());
  button_ok.set_enabled(true);
}

void DriveChooser::button_okClick() { close(); }

std::optional<std::size_t> DriveChooser::choose() {
  show_modal();
  return chosen_;
}

}  // namespace mk
