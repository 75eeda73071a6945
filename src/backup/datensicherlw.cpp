#include "backup/datensicherlw.h"

#include <exception>
#include <optional>
#include <string>

#include "backup/backup_run.h"
#include "backup/backup_state.h"
#include "backup/datensicher.h"
#include "backup/inputzeiglws.h"
#include "files/find.h"
#include "files/typed_file.h"
#include "platform/io_codes.h"
#include "platform/platform.h"
#include "runtime/message_windows.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"
#include "runtime/shared_state.h"
#include "text/cp1252.h"

namespace mk {
namespace {

constexpr std::size_t probe_record_size = 128;

std::string drive_prefix() { return std::string{backup.backup_drive, ':'}; }

// Creates and deletes the probe file "xxx" in the current folder of the backup drive; the code of
// the creation.
int probe_medium() {
  int code = io::ok;
  try {
    TypedFile probe;
    code = probe.create(drive_prefix() + "xxx", probe_record_size);
    if (code == io::ok) {
      static_cast<void>(probe.close());
      static_cast<void>(erase_file(drive_prefix() + "xxx"));
    }
  } catch (const std::exception&) {
    ui::application().message_box("Diskettenproblem");
  }
  return code;
}

// Whether the drive can be searched: an entry found (0) or nothing there (2).
bool drive_searchable() {
  SearchRec found;
  const int code = find_first(drive_prefix() + "*.*", attr::any, found);
  find_close(found);
  return code == io::ok || code == io::file_not_found;
}

// I 9403 or I 9414 has been shown for the drive: F 9910 then asks whether to name another drive
// (Ja) or to try this one again (Nein). False when the user cancelled.
bool another_drive_or_retry() {
  const Choice answer = show_question(msg::question_other_backup_drive, 0, 0, true);
  if (answer == Choice::cancelled) return false;
  if (answer == Choice::yes) return choose_backup_drive();
  return true;
}

// A medium problem that the user can only retry when backup_no_cancel is 1.
bool retry_after(std::uint16_t message) {
  return show_message(message, 0, backup.backup_no_cancel != 1) != Choice::cancelled;
}

// The number of the new set. A set that is already on the medium under the counter's next number
// is never overwritten (a counter made anew after a new installation numbers from 1 again, and a
// medium from another computer holds its own numbers): the backup takes the next number that no
// set on the medium uses, and the counter follows it. Only a medium that holds every number gets
// the counter's own.
std::int32_t unused_set_number(const BackupCounter& counter) {
  const std::string folder = set_folder_on(backup.backup_drive);
  const auto in_use = [&folder](std::int32_t number) {
    const std::string name = set_name(number).value_or("");
    return file_exists(set_file_path(folder, name, set_catalog_extension)) ||
           file_exists(set_file_path(folder, name, set_data_extension));
  };
  constexpr std::int32_t numbers_in_turn = 9998;  // the counter runs 1..9998
  BackupCounter probe = counter;
  for (std::int32_t tried = 0; tried < numbers_in_turn; ++tried) {
    const std::int32_t number = next_set_number(probe);
    if (!in_use(number)) return number;
    probe.last_set_number = number;
  }
  return next_set_number(counter);
}

}  // namespace

bool test_medium(bool for_restore) {
  for (;;) {
    const int code = probe_medium();
    if (code == io::path_not_found || code == io::not_ready) {
      shared().info_subst = std::string(1, backup.backup_drive);
      if (show_message(msg::info_backup_drive_not_ready, 0, true) == Choice::cancelled ||
          !another_drive_or_retry())
        return false;
      continue;
    }
    if (for_restore) return true;  // a restore needs a readable medium, not a writable one
    if (code == io::write_protected) {
      if (!retry_after(msg::info_write_protected)) return false;
      continue;
    }
    if (code == io::medium_error || !drive_searchable()) {
      if (!retry_after(msg::info_medium_error)) return false;
      continue;
    }
    return true;
  }
}

bool prepare_backup_medium() {
  for (;;) {
    if (!test_medium(false)) return false;
    // An existing folder is fine; one that cannot be made fails the set file's creation.
    static_cast<void>(make_folder(drive_prefix() + std::string(backup_folder)));
    // Compared without subtracting, so that no figure a platform reports can overflow.
    const std::int64_t free = platform().free_bytes(backup.backup_drive_number);
    if (free >= backup_required_bytes + backup_reserve_bytes) break;
    show_error(msg::error_backup_room, 0);
    shared().info_subst = std::string(1, backup.backup_drive);
    if (show_message(msg::info_backup_room, 0, true) == Choice::cancelled ||
        !another_drive_or_retry())
      return false;
  }
  backup.set_number = unused_set_number(backup.backup_counter);
  backup.set_name = set_name(backup.set_number).value_or("");
  // A medium that cannot take the file shows when the first block is written (I 9405).
  backup.set_data_created =
      backup.set_data.create(set_file_path(set_folder_on(backup.backup_drive), backup.set_name,
                                           set_data_extension),
                             block_size) == io::ok;
  return true;
}

bool choose_backup_drive() {
  Tdatensicherlwfrm form;
  form.show_modal();
  if (form.cancelled()) return false;
  set_backup_drive(backup.backup_drive);
  return true;
}

Tdatensicherlwfrm::Tdatensicherlwfrm() : ui::Form("Tdatensicherlwfrm") {
  set_caption("Sicherungslaufwerk");
  set_client_size(366, 214);
  border_style = ui::BorderStyle::single;
  system_menu = false;
  position = ui::Position::screen_center;

  Label1.alignment = ui::Alignment::right;
  Label1.layout = ui::Layout::center;
  Label1.set_font({"MS Sans Serif", 16, 0, ui::colors::black});
  // Designed at 209,56; right-justified, a longer text grows to the left and ends before Edit1.
  Label1.set_bounds({129, 56, 128, 24});
  Edit1.max_length = 1;
  Edit1.upper_case = true;
  Edit1.set_font({"Arial", 15, 0, ui::colors::window_text});
  Edit1.set_bounds({264, 56, 25, 24});
  ok.set_text("&OK");
  ok.set_bounds({56, 144, 113, 33});
  abbrechen.set_bounds({200, 144, 113, 33});

  on_activate = [this] { FormActivate(); };
  ok.on_click = [this] { okClick(); };
  abbrechen.on_click = [this] { abbrechenClick(); };
  FormCreate();
}

void Tdatensicherlwfrm::FormCreate() {
  Label1.set_text(caption_text(msg::caption_backup_drive));
  Edit1.set_text("");
  abbrechen.set_text(button_caption(msg::caption_cancel));
}

void Tdatensicherlwfrm::FormActivate() {
  // The chooser closing over this window activates it again: that repeats nothing.
  if (activated_before_) return;
  activated_before_ = true;
  set_modal_result(ui::ModalResult::none);
  backup.backup_drive = cp1252_upper(platform().current_directory()[0]);
  if (backup.backup_mode == restore_mode) find_backup_drives();
  Edit1.set_focus();
}

void Tdatensicherlwfrm::find_backup_drives() {
  const std::string letters =
      drives_with_root_entry(std::string(backup_folder.substr(1)), found_backup_drive_limit);
  backup.found_backup_drive_count = static_cast<std::uint8_t>(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i)
    backup.found_backup_drives[i] = std::string(1, letters[i]);
  if (backup.found_backup_drive_count == 1) {
    Edit1.set_text(backup.found_backup_drives[0].str());
  } else if (backup.found_backup_drive_count > 1) {
    Edit1.set_text("");
    Tinputzeiglwsfrm chooser;
    chooser.owner = this;
    const std::optional<std::size_t> chosen = chooser.choose();
    Edit1.set_text(chosen && *chosen < backup.found_backup_drive_count
                       ? backup.found_backup_drives[*chosen].str()
                       : std::string());
  }
}

void Tdatensicherlwfrm::okClick() {
  set_modal_result(ui::ModalResult::none);
  if (char_in_set(Edit1.text(), char_range('A', 'Z'), 0, 0)) {
    backup.backup_drive = Edit1.text()[0];
    cancelled_ = false;
    set_modal_result(ui::ModalResult::ok);
    return;
  }
  // An OK to the error window counts for this window too: left afterwards with Abbrechen or its
  // close box, it cancels nothing but names the drive it took at its activation (the current
  // directory's). The program has always answered a wrong letter so.
  if (show_error(msg::error_drive_letter, 0) == Choice::ok) cancelled_ = false;
  Edit1.set_focus();
}

void Tdatensicherlwfrm::abbrechenClick() {}

}  // namespace mk
