// The chooser among several drives that hold the same folder: a headline, an instruction, one
// radio item per drive and a Close button that stays disabled until a drive is chosen. The setup
// (Tsetupzeiglwsfrm, for the installation folder) and the restore (Tinputzeiglwsfrm, for the
// backup folder) each have their own form with its own size and layout; both offer the drives
// and take the choice here, so that they behave alike:
// - activation chooses nothing (chosen index 0) and lists the drives in scan order;
// - a click on an item sets the chosen index (1-based) and enables button_ok; a click that leaves
//   no item chosen changes nothing;
// - button_ok closes the window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/short_string.h"
#include "ui/form.h"

namespace mk {

class DriveChooser : public ui::Form {
 public:
  ui::Label Label1{*this, "Label1"};
  ui::Label Label3{*this, "Label3"};
  ui::RadioGroup RadioGroup1{*this, "RadioGroup1"};
  ui::Button button_ok{*this, "button_ok", ui::ButtonKind::close};

  void RadioGroup1Click();
  void button_okClick();

 protected:
  // `chosen_index` is the state the choice goes to (1-based; 0 = none).
  DriveChooser(std::string class_name, std::uint8_t& chosen_index);

  // The activation: nothing chosen, the headline names the folder (without a leading
  // backslash), the radio group grows to hold one item per drive ("X   ").
  void offer(std::string_view folder, std::span<const ShortString<1>> drives);

 private:
  std::uint8_t& chosen_index_;
};

}  // namespace mk
