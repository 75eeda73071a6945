#include "setup/setupunit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "backup/datensicher.h"
#include "files/find.h"
#include "files/typed_file.h"
#include "formats/backup_format.h"
#include "formats/master_record.h"
#include "formats/product_files.h"
#include "masterdata/umsetzrout.h"
#include "package/extract.h"
#include "platform/io_codes.h"
#include "runtime/environment.h"
#include "runtime/message_windows.h"
#include "runtime/messages_in_use.h"
#include "runtime/program_end.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"
#include "setup/endebild.h"
#include "setup/setupzeiglws.h"
#include "text/cp1252.h"
#include "text/short_string.h"

namespace mk {

MutexHandle instance_mutex = no_handle;

namespace {

// The application and its two sibling programs, each guarded by "<name>.EXE".
constexpr std::array<std::string_view, 3> guarded_programs = {"MERAKON", "MKONTOOL", "MKONPP"};

constexpr std::uint8_t max_found_drives = 10;

// The I/O result of opening the master data file, which is closed again at once.
int master_file_open_result() {
  TypedFile master;
  const int code = master.open(std::string(master_file_path), master_record_size);
  master.close_silently();
  return code;
}

// A file too short for one record opens as well (code 100 is a reading code).
bool opens(int open_result) {
  return open_result == io::ok || open_result == io::read_past_end;
}

}  // namespace

// ---- program start ------------------------------------------------------------------------------

void release_instance_mutex() {
  if (instance_mutex == no_handle) return;
  platform().close_mutex(instance_mutex);
  instance_mutex = no_handle;
}

void guard_single_instance() {
  for (std::string_view name : guarded_programs) {
    // A creation that fails for another reason counts as no such program running.
    const MutexResult created = platform().create_mutex(std::string(name) + ".EXE");
    instance_mutex = created.handle;
    if (created.already_existed) {
      ui::application().message_box(std::string(name) + " l\xE4uft bereits!");
      release_instance_mutex();
      end_program(0, EndHow::guard);
    }
  }
}

void run_setup_program() {
  // The title comes first so that the guard's message box has it as its caption: the program's
  // default title is its file name, which is the same text.
  ui::application().set_title(std::string(setup_title));
  guard_single_instance();
  {
    Tsetupfrm main_window;
    main_window.run_as_main();
  }
  // Only k_esc (or the close box) closes the main window; the installation ends elsewhere.
  run_exit_routines();
  release_instance_mutex();
  end_program(0, EndHow::closed);
}

void scan_installed_drives() {
  const std::string letters =
      drives_with_root_entry(std::string(installation_folder_name), max_found_drives);
  SharedState& state = shared();
  state.found_drive_count = static_cast<std::uint8_t>(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i) state.found_drives[i] = std::string(1, letters[i]);
}

std::string free_space_text() {
  return "Auf dem Laufwerk ist nicht gen\xFCgend Speicherplatz frei. " + std::string(product_name) +
         " ben\xF6tigt mind. " +
         int_to_text(static_cast<std::int32_t>(required_free_megabytes), 0) + " MB";
}

// ---- the main window ----------------------------------------------------------------------------

Tsetupfrm::Tsetupfrm() : ui::Form("Tsetupfrm") {
  set_caption(std::string(setup_caption));
  set_client_size(555, 382);
  position = ui::Position::screen_center;
  border_style = ui::BorderStyle::single;
  key_preview = true;

  // The title picture (4:3) centred above the signature.
  Image1.picture = "title";
  Image1.proportional = true;
  Image1.set_bounds({137, 10, 280, 210});

  Label1.auto_size = false;
  Label1.alignment = ui::Alignment::center;
  Label1.set_bounds({16, 226, 523, 14});
  Label1.set_text("MERAKON \x96 ein Programm von TELUMA-Software");

  Label2.auto_size = false;
  Label2.word_wrap = true;
  Label2.set_bounds({21, 252, 433, 34});
  Label2.set_font({"MS Sans Serif", 13, 0, ui::colors::window_text});
  Label2.set_text(
      "Bitte geben Sie das Festplattenlaufwerk an, auf dem MERAKON installiert werden soll; "
      "i.a. \"c\"");

  Edit1.upper_case = true;
  Edit1.set_bounds({472, 256, 41, 21});
  Edit1.set_text("C");

  Label5.auto_size = false;
  Label5.set_bounds({21, 298, 513, 17});
  Label5.set_font({"MS Sans Serif", 13, ui::style::bold, ui::colors::navy});

  k_ok.set_text("&OK");
  k_ok.set_bounds({150, 334, 110, 33});
  k_esc.set_text("&Abbrechen");
  k_esc.set_bounds({295, 334, 110, 33});

  on_activate = [this] { FormActivate(); };
  k_ok.on_click = [this] { k_okClick(); };
  k_esc.on_click = [this] { k_escClick(); };
}

void Tsetupfrm::FormActivate() {
  // Also for a drive root: "D:\" becomes "D:\\", which every path operation accepts.
  shared().source_dir = platform().current_directory() + "\\";
  scan_installed_drives();
  setup_log::installations_found();
  if (shared().found_drive_count == 1) Edit1.set_text(shared().found_drives[0].str());
  if (shared().found_drive_count > 1) {
    Edit1.set_text("");
    std::optional<std::size_t> chosen;
    {
      Tsetupzeiglwsfrm chooser;
      chooser.owner = this;
      chosen = chooser.choose();
    }
    if (chosen && *chosen < shared().found_drive_count)
      Edit1.set_text(shared().found_drives[*chosen].str());
  }
  Edit1.set_focus();
}

void Tsetupfrm::k_escClick() { close(); }

// ---- the installation sequence ------------------------------------------------------------------

void Tsetupfrm::k_okClick() { end_steps(install(cut(Edit1.text(), 1))); }

bool Tsetupfrm::install(const std::string& drive) {
  setup_log::drive_entered(drive);
  if (!drive_letter_valid(drive) || !drive_made_current(drive)) {
    refuse_drive();
    return false;
  }
  if (!enough_free_space()) return false;
  setup_log::drive_accepted();
  lock_buttons();
  create_folder_tree();
  hide_drive_prompt();
  if (!program_files_installed()) return false;
  Label5.set_text("Sie finden die Programme im Ordner \\WMERAKOND auf Laufwerk " + drive);
  if (!master_file_opens() && !initial_data_restored()) return false;
  read_master_record();
  if (version_below(shared().master_record, current_version)) return convert_old_data();
  return true;
}

bool Tsetupfrm::drive_letter_valid(const std::string& drive) {
  return compare_bytes(drive, "C") >= 0 && compare_bytes(drive, "Z") <= 0;
}

bool Tsetupfrm::drive_made_current(const std::string& drive) {
  return platform().set_current_directory(drive + ":\\") == io::ok;
}

void Tsetupfrm::refuse_drive() {
  ui::application().message_box(std::string(invalid_drive_text));
  Edit1.set_text("");
  Edit1.set_focus();
}

bool Tsetupfrm::enough_free_space() {
  // A drive that cannot be asked counts as a full one.
  const std::int64_t free = std::max<std::int64_t>(platform().free_bytes(0), 0);
  setup_log::free_space(free);
  if (free / 1'000'000 >= required_free_megabytes) return true;
  ui::application().message_box(free_space_text());
  return false;
}

// From here on windows process messages: no second click may start the sequence again.
void Tsetupfrm::lock_buttons() {
  k_esc.set_enabled(false);
  k_ok.set_enabled(false);
}

void Tsetupfrm::create_folder_tree() {
  // An existing folder fails and is left alone; a folder that could not be made shows up as the
  // extraction's failure to create a file in it.
  for (std::string_view folder : installation_folders)
    static_cast<void>(make_folder(std::string(folder)));
}

void Tsetupfrm::hide_drive_prompt() {
  Label2.set_visible(false);
  Edit1.set_visible(false);
}

bool Tsetupfrm::program_files_installed() { return extract_package(Label5).ok; }

// Whether the master data file can be opened: an update.
bool Tsetupfrm::master_file_opens() { return opens(master_file_open_result()); }

// A new installation: the initial data set, which the extraction put on drive C, is restored.
// A restore that succeeds without leaving a master data file that opens is no installation: the
// sequence ends as aborted (taken for the restore's success, it would report success over data
// it cannot read).
bool Tsetupfrm::initial_data_restored() {
  if (start_backup_window(msg::title_initial_set_restore, restore_mode, 0, 'C',
                          BackupCaller::setup) != 0)
    return false;
  const int code = master_file_open_result();
  if (opens(code)) return true;
  setup_log::failure("Stammdatei nach der R\xFC" "cksicherung nicht lesbar", 0, code,
                     master_file_path);
  setup_log::outcome(false);
  return false;
}

void Tsetupfrm::read_master_record() {
  TypedFile master;
  check_io(1, master.open(std::string(master_file_path), master_record_size));
  const int sought = master.seek(0);
  // A record that cannot be read whole leaves the one in memory as it was.
  MasterRecord record = shared().master_record;
  if (last_failure(sought, master.read(record.bytes())) == io::ok) shared().master_record = record;
  master.close_silently();
}

bool Tsetupfrm::convert_old_data() {
  Tumsetzroutfrm conversion;
  conversion.owner = this;
  conversion.show_modal();
  return conversion.converted();
}

void Tsetupfrm::end_steps(bool installed) {
  if (installed)
    show_message(msg::info_installed, 0, false);
  else
    ui::application().message_box(std::string(aborted_text));
  finish_setup(caption());
}

}  // namespace mk
