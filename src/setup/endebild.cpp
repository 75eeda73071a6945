#include "setup/endebild.h"

#include <string>

#include "browser/browse_table.h"
#include "files/typed_file.h"
#include "formats/product_files.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"
#include "runtime/program_end.h"
#include "runtime/shared_state.h"
#include "text/short_string.h"

namespace mk {

bool end_screen_first_use = true;
bool end_screen_large = false;

void reset_endebild() {
  end_screen_first_use = true;
  end_screen_large = false;
}

namespace {

constexpr std::size_t end_caption_limit = 80;
constexpr int rows_file_count = 100;
constexpr int narrow_work_area = 800;
constexpr int small_width = 808;
constexpr int small_height = 580;

void erase_if_present(const std::string& path) {
  if (file_exists(path)) static_cast<void>(erase_file(path));
}

void remove_work_files() {
  for (int n = 1; n <= rows_file_count; ++n)
    erase_if_present(std::string(installation_folder) + std::string(rows_file_prefix) +
                     std::to_string(n));
  erase_if_present(shared().program_drive.str() + std::string(installation_folder) +
                   std::string(application_work_file));
}

ui::Font arial(int height, unsigned style, ui::Color color) {
  return {"Arial", height, style, color};
}

// A label on the navy ground of the end screen.
void place(ui::Label& label, ui::Rect bounds, ui::Font font) {
  label.set_bounds(bounds);
  label.set_font(std::move(font));
  label.set_color(ui::colors::navy);
}

}  // namespace

Tendebildfrm::Tendebildfrm() : ui::Form("Tendebildfrm") {
  set_client_size(1152, 815);
  border_style = ui::BorderStyle::single;
  system_menu = false;
  position = ui::Position::screen_center;
  font = arial(11, 0, ui::colors::window_text);
  key_preview = true;

  // Every control lies within the top-left 808 x 580 pixels, so the small form shows them all.
  Image2.picture = "title";
  Image2.proportional = true;
  Image2.set_bounds({16, 76, 536, 402});

  // Across the whole small form rather than sized to its text, so that the catalog's text stays
  // centred whatever its length.
  place(Label1, {16, 16, 770, 40}, arial(27, 0, ui::colors::yellow));
  Label1.auto_size = false;
  Label1.alignment = ui::Alignment::center;

  Image1.picture = "maker";
  Image1.hint = "TELUMA Software";
  Image1.set_bounds({568, 80, 48, 48});

  place(Label2, {628, 94, 160, 20}, arial(15, ui::style::bold, ui::colors::yellow));
  Label2.set_text("TELUMA-Software");

  place(Label3, {568, 144, 169, 145}, arial(15, 0, ui::colors::yellow));
  Label3.auto_size = false;
  Label3.word_wrap = true;
  Label3.set_text(
      "Software f\xFCr Vereine\r\n\r\nAm Lindenhof 7\r\n12345 Musterstadt\r\n\r\n"
      "Telefon (01234) 5678-0\r\nTelefax (01234) 5678-9");

  Image3.picture = "ornament";
  Image3.auto_size = true;
  Image3.transparent = true;
  Image3.set_bounds({601, 330, 64, 64});

  for (ui::Label* caption : {&Label9, &Label7}) {
    caption->auto_size = false;
    caption->alignment = ui::Alignment::center;
  }
  // In Arial's own metrics the maker's name is a pixel wider than its 130-pixel label: the label
  // sizes itself to the text instead of cutting it (it keeps its left edge, so the name's middle
  // moves by half a pixel).
  Label9.auto_size = true;
  place(Label9, {568, 410, 130, 20}, arial(15, ui::style::bold, ui::colors::white));
  Label9.set_text("TELUMA-Software");
  place(Label7, {568, 434, 130, 20}, arial(15, ui::style::bold, ui::colors::white));
  Label7.set_text("gegr\xFCndet 1988");

  Timer1.interval = 2000;
  Timer1.on_timer = [this] { Timer1Timer(); };
  Timer1.set_enabled(true);

  FormCreate();
}

void Tendebildfrm::FormCreate() {
  window_state = ui::WindowState::maximized;
  if (end_screen_first_use) {
    end_screen_large = ui::application().work_area().width > narrow_work_area;
    end_screen_first_use = false;
  }
  if (end_screen_large) {
    set_outer_size(small_width, small_height);
    window_state = ui::WindowState::normal;
    position = ui::Position::screen_center;
  }
}

void Tendebildfrm::Timer1Timer() { close(); }

void finish_setup(std::string_view caption) {
  const std::string end_caption = cut(caption, end_caption_limit);
  close_rows_file();
  remove_work_files();
  {
    Tendebildfrm end_screen;
    end_screen.set_color(ui::colors::navy);
    end_screen.Label1.set_text(caption_text(msg::caption_end_screen));
    end_screen.set_caption(end_caption);
    end_screen.show_modal();
  }
  end_program(0, EndHow::exit);
}

}  // namespace mk
