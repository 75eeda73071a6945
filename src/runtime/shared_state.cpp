#include "runtime/shared_state.h"

#include "files/typed_file.h"
#include "ui/form.h"

namespace mk {

SharedState& shared() {
  static SharedState state;
  return state;
}

void empty_routine() {}

void reset_shared_state() {
  shared() = SharedState{};
  set_file_mode(FileMode::read_write);
}

std::string int_to_text(std::int32_t value, std::uint8_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return cut(digits, 20);
}

std::string blanks(std::uint8_t n) { return std::string(n < 162 ? n : 162, ' '); }

void hourglass_on() { ui::application().set_cursor(ui::Cursor::hourglass); }
void hourglass_off() { ui::application().set_cursor(ui::Cursor::arrow); }

}  // namespace mk
