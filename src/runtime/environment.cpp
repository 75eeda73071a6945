/*
 * Starts the runtime in a fixed order and stops with a message at the first step that fails. The
 * order is: register the exit routine, take the program drive from the current folder, search the
 * installation folder, load the message catalog, reset the working substitutions and check the
 * free space. The file also holds the error policy. fatal_io_error logs and shows the error,
 * records it in the master record and runs the exit routines before the program ends.
 * program_error reports and records the same way but then returns. The exit-routine list and the
 * ending flag are module state that reset_environment clears.
 */
#include "runtime/environment.h"

#include <string>
#include <utility>
#include <vector>

#include "files/find.h"
#include "files/typed_file.h"
#include "formats/product_files.h"
#include "platform/platform.h"
#include "runtime/message_windows.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"
#include "runtime/program_end.h"
#include "runtime/setup_log.h"
#include "text/short_string.h"
#include "ui/form.h"

namespace mk {
namespace {

// These are the error kinds record_error writes to the master record, telling a fatal file error
// from a program error.
constexpr std::uint8_t fatal_io_error_kind = 2;
constexpr std::uint8_t program_error_kind = 4;

std::vector<Routine> exit_routines;
bool ending = false;

// 0 when the folder is there, else the code of the search.
int search_installation_folder() {
  SearchRec rec;
  const int code = find_first(shared().program_drive.str() + std::string(installation_folder),
                              attr::directory, rec);
  // The search is closed whether or not the folder was found; only its result code is kept.
  find_close(rec);
  return code;
}

void reset_working_values() {
  shared().error_subst = "";
  shared().question_subst = "";
  shared().help_subst = "";
  shared().info_subst = "";
  shared().help_number = 0;
  set_missing_texts_reported(true);
}

void record_error(std::uint8_t kind, std::int32_t number, std::int32_t io_code) {
  shared().master_record.set_error_kind(kind);
  shared().master_record.set_error_number(number);
  // Only the low 16 bits of the I/O code are stored.
  shared().master_record.set_error_io_code(static_cast<std::uint16_t>(io_code));
}

void call_exit_routine() {
  if (shared().exit_routine) shared().exit_routine();
}

}  // namespace

EnvironmentStart start_environment(Routine exit_routine, const std::string& catalog_file) {
  // A null routine is replaced by empty_routine, so the routine stored and registered here can be
  // called.
  shared().exit_routine = exit_routine ? std::move(exit_routine) : Routine(empty_routine);
  register_exit_routine(shared().exit_routine);
  setup_log::outcome(false);
  // The current folder is kept to its first two characters, its drive, e.g. "C:" from "C:\WORK".
  shared().program_drive = cut(platform().current_directory(), 2);
  EnvironmentStart start;
  start.io_code = search_installation_folder();
  if (start.io_code != 0) {
    setup_log::failure("Installationsordner nicht gefunden", 0, start.io_code,
                       shared().program_drive.str() + std::string(installation_folder));
    ui::application().message_box(
        "Ordner \\WMERAKOND gel\xF6scht oder in einen Unterordner verschoben.");
    return start;
  }
  // An empty catalog_file loads the catalog from catalog_folder; otherwise the named file is
  // loaded.
  const CatalogLoad catalog =
      catalog_file.empty() ? load_messages(catalog_folder) : load_messages_file(catalog_file);
  start.io_code = catalog.open_code;
  if (!catalog.ok) {
    setup_log::failure("Meldungskatalog nicht geladen", 0, start.io_code, catalog_folder);
    ui::application().message_box(
        "DATEIEN fehlen; f\xFChren Sie bitte den SETUP-Lauf nochmals durch.");
    return start;
  }
  reset_working_values();
  // A failed query (negative) counts as too little space.
  if (platform().free_bytes(0) < required_free_bytes) {
    // The required space is shown in millions of bytes: 12'000'000 / 1'000'000 gives 12.
    shared().info_subst = int_to_text(required_free_bytes / 1'000'000, 0);
    show_message(msg::info_disk_space, 0, false);
    return start;
  }
  start.ok = true;
  setup_log::outcome(true);
  return start;
}

void check_io(std::int32_t step, int code) {
  if (code != 0) fatal_io_error(step, code);
}

void fatal_io_error(std::int32_t step, std::int32_t code) {
  // A file error inside the exit routines of a fatal end only ends the program.
  if (!ending) {
    // ending is set before anything is shown or run. A fatal_io_error raised from the exit
    // routines therefore skips the report and the routines and goes straight to end_program.
    ending = true;
    setup_log::failure("Dateifehler", step, code);
    const std::string text =
        error_text(msg::error_fatal_file) + " " + int_to_text(step, 4) + ":" + int_to_text(code, 3);
    const std::string title = caption_text(msg::caption_fatal_file_error_window);
    show_info(title, text, 0);
    record_error(fatal_io_error_kind, step, code);
    call_exit_routine();
    run_exit_routines();
  }
  end_program(fatal_exit_code, EndHow::fatal);
}

void program_error(std::int32_t number) {
  setup_log::program_error(number);
  const std::string text = error_text(msg::error_program) + " " + int_to_text(number, 0);
  show_info("", text, 0);
  record_error(program_error_kind, number, 0);
  call_exit_routine();
}

void register_exit_routine(Routine routine) { exit_routines.push_back(std::move(routine)); }

void run_exit_routines() {
  std::vector<Routine> routines;
  // Swapping the list out first means a second call finds it empty. A routine registered while
  // these run lands in the fresh list, not in this loop.
  routines.swap(exit_routines);
  for (auto it = routines.rbegin(); it != routines.rend(); ++it)
    if (*it) (*it)();
}

void reset_environment() {
  exit_routines.clear();
  ending = false;
}

}  // namespace mk
