// The table browser over a rows file from the input: a table with separators, line length and
// title from the input is begun, its rows file is given the input's bytes (whole records or not,
// and a row count that may promise more records than the file holds), and Tbtabfrm shows it,
// draws every cell in view from its record, and lets the scripted user choose a row or leave.
// A rows file that cannot give a promised record ends the program the orderly way (fatal file
// error); anything else ends with the window closed and a chosen row inside the table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/browse_table.h"
#include "fuzz_support.h"
#include "runtime/program_end.h"
#include "runtime/shared_state.h"
#include "ui/headless/headless_backend.h"

namespace {

using namespace mk;

// The user's way out of the window; whatever the first action leaves open, the close box ends.
std::string script_for(std::uint8_t choice, std::uint16_t rows) {
  if (rows == 0) return "";  // no window: the message box takes the default OK
  const std::string row = std::to_string(1 + choice % rows);
  switch (choice % 4) {
    case 0: return "Tbtabfrm key Enter\nTbtabfrm close\n";
    case 1: return "Tbtabfrm select " + row + "\nTbtabfrm dblclick\nTbtabfrm close\n";
    case 2: return "Tbtabfrm select " + row + "\nTbtabfrm key Enter\nTbtabfrm close\n";
    default: return "Tbtabfrm close\n";
  }
}

}  // namespace

// Input: line length, 22 separators, flags (select, lines, keep tilde, promised extra rows),
// current row (2 bytes), script choice, title length and title, then the rows file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in({data, size});
  const std::uint8_t line_length = in.u8();
  BrowseSeparators separators{};
  for (auto& s : separators) s = in.u8();
  const std::uint8_t flags = in.u8();
  const std::uint16_t current_row = in.u16();
  const std::uint8_t choice = in.u8();
  const std::string title = in.text(in.u8());
  const fuzz::Input rows = in.rest();

  fuzz::Program& program = fuzz::Program::fresh();
  shared().program_drive = "C:";
  browser.browse_keep_tilde = (flags >> 2) & 1;
  try {
    begin_browse_table(line_length, separators, title);
    MK_FUZZ_CHECK(browser.rows_file.write_some(rows).code == 0);
    const std::size_t records = rows.size() / browse_row_size + (flags >> 3 & 3);
    BrowseTable& table = current_browse_table();
    table.row_count = static_cast<std::uint16_t>(std::min<std::size_t>(records, 0xFFFF));
    table.current_row = current_row;
    program.script(script_for(choice, table.row_count));
    if (show_browse_table(0, flags & 1, 0, (flags >> 1) & 1, 0) == BrowseOutcome::chosen) {
      MK_FUZZ_CHECK(table.row_count > 0);
      MK_FUZZ_CHECK(table.current_row >= 1 && table.current_row <= table.row_count);
    }
    MK_FUZZ_CHECK(ui::application().form_stack().empty());
    end_browse_table();
    MK_FUZZ_CHECK(browser.browse_level == 0);
  } catch (const ui::script::ScriptError&) {
    // The scripted user met a window it has no line for; the program did nothing wrong.
  } catch (const ProgramEnd& end) {
    MK_FUZZ_CHECK(end.how == EndHow::fatal);
    MK_FUZZ_CHECK(rows.size() / browse_row_size < current_browse_table().row_count);
  }
  return 0;
}
