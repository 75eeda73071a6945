// The chooser among several drives that hold the same folder: a headline, an instruction, one
// radio item per drive and a Close button that stays disabled until a drive is chosen. The setup
// (Tsetupzeiglwsfrm, for the installation folder) and the restore (Tinputzeiglwsfrm, for the
// backup folder) each have their own form with its own size and layout; both offer the drives
// and take the choice here, so that they behave alike:
// - activation chooses nothing and lists the drives in scan order;
// - a click on an item chooses its drive and enables button_ok; a click that leaves no item
//   chosen changes nothing;
// - button_ok closes the window, and the caller gets the drive chosen last.
#pragma once

#include <cstddef>
#include <optional>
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

  // Shows the chooser modally: the chosen drive's position among those offered (0 = the first),
  // none when the window was closed without a choice.
  std::optional<std::size_t> choose();
  std::optional<std::size_t> chosen() const { return chosen_; }

 protected:
  explicit DriveChooser(std::string class_name);

  // The activation: nothing chosen, the headline names the folder (without a leading
  // backslash), the radio group grows to hold one item per drive ("X   ").
  void offer(std::string_view folder, std::span<const ShortString<1>> drives);

 private:
  std::optional<std::size_t> chosen_;
};

}  // namespace mk
