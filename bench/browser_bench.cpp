// mk-bench-browser: the table browser drawing a large table in the headless backend. With DRIVE
// mapped as C: (it must hold \WMERAKOND\TDB\text.txt with the browser's captions), it starts the
// environment, builds a table of ROWS rows of four columns in its rows file and shows it in
// Tbtabfrm; the scripted user pages down to the last row and back up again, so that every row is
// drawn twice (each drawn cell reads its row's record from the rows file), and closes the window.
//
//   mk-bench-browser DRIVE [ROWS]
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/sim/sim_platform.h"
#include "browser/browse_table.h"
#include "platform/host/host_platform.h"
#include "runtime/environment.h"
#include "runtime/program_end.h"
#include "runtime/shared_state.h"
#include "ui/headless/headless_backend.h"
#include "ui/script/script.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t line_length = 100;
constexpr mk::BrowseSeparators separators{12, 40, 72};
constexpr int grid_page = 29;  // data rows in view with the default work area

std::string paging_script(int rows) {
  const int pages = rows / grid_page + 1;
  std::string script;
  for (int i = 0; i < pages; ++i) script += "Tbtabfrm key PageDown\n";
  for (int i = 0; i < pages; ++i) script += "Tbtabfrm key PageUp\n";
  return script + "Tbtabfrm close\n";
}

void build_table(int rows) {
  const std::string mark(1, mk::browse_column_mark);
  mk::begin_browse_table(line_length, separators,
                         "Nummer     " + mark + "Name" + std::string(24, ' ') + mark +
                             "Buchungstext" + std::string(19, ' ') + mark + "Betrag");
  for (int i = 1; i <= rows; ++i) {
    mk::begin_browse_row();
    mk::put_browse_text(1, std::to_string(100000 + i));
    mk::put_browse_text(13, "Mitglied " + std::to_string(i % 997));
    mk::put_browse_text(41, "Beitrag " + std::to_string(2000 + i % 25) + " \xFC" "berwiesen");
    mk::put_browse_text(73, std::to_string(i * 37 % 10000) + ",00 EUR");
    mk::BrowseRow& row = mk::browser.browse_row_buffer;
    row.text_color = i % 7 == 0 ? "3" : "1";
    row.back_color = i % 5 == 0 ? "6" : "4";
    row.italic = i % 11 == 0 ? 1 : 0;
    row.row_key = i;
    mk::check_io(201, mk::append_browse_row());
  }
  mk::current_browse_table().current_row = 1;
}

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: mk-bench-browser DRIVE [ROWS]\n";
    return 2;
  }
  const fs::path drive = fs::absolute(argv[1]);
  const int rows = argc == 3 ? std::atoi(argv[2]) : 1000;
  if (rows < 1 || rows > 65535) {
    std::cerr << "mk-bench-browser: ROWS must be 1 to 65535\n";
    return 2;
  }

  mk::HostPlatform host;
  host.map_drive('C', drive);
  host.set_current_directory("C:\\");
  std::ofstream transcript("/dev/null");
  mk::ui::headless::HeadlessBackend backend(transcript,
                                            mk::ui::script::Script::parse(paging_script(rows)));
  mk::sim::SimPlatform platform(host, backend, {});
  mk::set_platform(&platform);
  mk::ui::application().set_backend(&backend);

  try {
    if (!mk::start_environment(mk::empty_routine).ok) {
      std::cerr << "mk-bench-browser: the environment does not start on " << drive << "\n";
      return 1;
    }
    const auto build_start = Clock::now();
    build_table(rows);
    const auto show_start = Clock::now();
    mk::show_browse_table(0, 1, 0, 1, 0);
    const auto show_end = Clock::now();
    mk::end_browse_table();
    std::cout << "rows " << rows << "\n"
              << "build_ms " << milliseconds(show_start - build_start) << "\n"
              << "show_ms " << milliseconds(show_end - show_start) << "\n";
  } catch (const mk::ProgramEnd& end) {
    std::cerr << "mk-bench-browser: the program ended (" << end.code << ")\n";
    return 1;
  } catch (const mk::ui::script::ScriptError& e) {
    std::cerr << "mk-bench-browser: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
