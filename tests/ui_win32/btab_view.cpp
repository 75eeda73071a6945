// The table browser through the Win32 backend, for looking at it: builds a browse table of
// N rows on drive C (the rows file in C:\WMERAKOND, a small catalog with the button captions)
// and shows it. Rows have varied colour codes and styles, so that every look can be seen.
//   btab_view [rows] [--view-only] [--lines] [--hold MS]
// With --hold the window closes itself after MS milliseconds (for screenshots); the program
// prints how it closed (chosen, left or not shown) and the chosen row's key.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/browse_table.h"
#include "files/typed_file.h"
#include "formats/message_record.h"
#include "platform/win32/win32_platform.h"
#include "runtime/messages.h"
#include "runtime/shared_state.h"
#include "ui/form.h"
#include "ui/win32/win32_backend.h"

namespace {

void write_catalog() {
  using Caption = mk::ShortString<mk::message_text_capacity>;
  // A catalog holds all seven kinds, in kind order.
  const mk::MessageRecord records[] = {{'E', 1, Caption("-")},
                                       {'F', 1, Caption("-")},
                                       {'H', 9620, Caption("Hilfe zur Auswahl")},
                                       {'I', 1, Caption("-")},
                                       {'K', 1, Caption("-")},
                                       {'T', 9510, Caption("Drucken")},
                                       {'T', 9604, Caption("Schlie\xDF" "en")},
                                       {'T', 9608, Caption("Hilfe")},
                                       {'U', 1, Caption("-")}};
  static_cast<void>(mk::make_folder("C:\\WMERAKOND"));
  static_cast<void>(mk::make_folder("C:\\WMERAKOND\\TDB"));
  mk::TypedFile file;
  static_cast<void>(file.create("C:\\WMERAKOND\\TDB\\text.txt", mk::message_record_size));
  for (const auto& r : records) {
    std::array<std::uint8_t, mk::message_record_size> bytes{};
    mk::encode_message_record(r, bytes);
    static_cast<void>(file.write(bytes));
  }
  static_cast<void>(file.close());
}

void build_table(int rows) {
  mk::BrowseSeparators separators{};
  separators[0] = 7;
  separators[1] = 20;
  mk::begin_browse_table(50, separators, "Nummer\xB3" "Datum       \xB3" "Bemerkung");
  const char* const text_codes = "1233589124";
  const char* const back_codes = "4446747341";
  for (int i = 1; i <= rows; ++i) {
    mk::begin_browse_row();
    mk::put_browse_text(1, mk::int_to_text(i, 5));
    const int day = i % 28 + 1;
    mk::put_browse_text(8, (day < 10 ? "0" : "") + std::to_string(day) + ".03.2024");
    mk::put_browse_text(21, "Zeile " + std::to_string(i) + " ~ \xDD" "Satz\tEnde");
    mk::BrowseRow& row = mk::browser.browse_row_buffer;
    row.text_color = std::string(1, text_codes[i % 10]);
    row.back_color = std::string(1, back_codes[i % 10]);
    row.strike_out = i % 7 == 0 ? 1 : 0;
    row.italic = i % 5 == 0 ? 1 : 0;
    row.row_key = i;
    static_cast<void>(mk::append_browse_row());
  }
  mk::current_browse_table().current_row = static_cast<std::uint16_t>(rows);
}

VOID CALLBACK close_browser(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (HWND w = FindWindowW(L"Tbtabfrm", nullptr)) PostMessageW(w, WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 3;
  int hold = 0;
  std::uint8_t select = 1;
  std::uint8_t lines = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) hold = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--view-only") == 0) select = 0;
    else if (std::strcmp(argv[i], "--lines") == 0) lines = 1;
    else rows = std::atoi(argv[i]);
  }
  mk::Win32Platform platform;
  mk::set_platform(&platform);
  mk::ui::win32::Win32Backend backend;
  mk::ui::application().set_backend(&backend);
  mk::ui::application().set_title("MERAKON-Setup");
  platform.set_current_directory("C:\\");
  mk::shared().program_drive = "C:";
  mk::browser.browse_caption = "Datenr\xFC" "cksicherung";
  write_catalog();
  if (!mk::load_messages("\\WMERAKOND\\TDB").ok)
    std::fprintf(stderr, "btab_view: the catalog does not load\n");
  build_table(rows);
  if (hold > 0) SetTimer(nullptr, 0, static_cast<UINT>(hold), close_browser);
  const mk::BrowseOutcome outcome = mk::show_browse_table(0, select, 1, lines, 0);
  const char* how = outcome == mk::BrowseOutcome::chosen ? "chosen"
                    : outcome == mk::BrowseOutcome::left ? "left"
                                                         : "not shown";
  std::printf("%s row_key %d current_row %d\n", how, mk::browser.browse_row_buffer.row_key,
              mk::current_browse_table().current_row);
  mk::end_browse_table();
  mk::reset_messages();
  mk::ui::application().reset();
  return 0;
}
