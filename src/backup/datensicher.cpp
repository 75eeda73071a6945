#include "backup/datensicher.h"

#include <string>

#include "backup/backup_listing.h"
#include "backup/backup_run.h"
#include "backup/backup_state.h"
#include "backup/datensicherlw.h"
#include "files/typed_file.h"
#include "platform/io_codes.h"
#include "runtime/message_windows.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"
#include "runtime/tones.h"
#include "text/short_string.h"

namespace mk {
namespace {

constexpr std::size_t warning_capacity = 160;
constexpr std::size_t outcome_subst_capacity = 50;
constexpr std::int32_t full_bar_ms = 1000;

// Existing files are opened read-only while a restore runs, and read-write again afterwards.
class ReadOnlyFiles {
 public:
  ReadOnlyFiles() { set_file_mode(FileMode::read_only); }
  ~ReadOnlyFiles() { set_file_mode(FileMode::read_write); }
  ReadOnlyFiles(const ReadOnlyFiles&) = delete;
  ReadOnlyFiles& operator=(const ReadOnlyFiles&) = delete;
};

std::string drive_text() { return std::string(1, backup.backup_drive); }

// The counter file's record 0 into backup.backup_counter, the file opened with `file`'s mode and
// left open. Otherwise the I/O result of the open or the read, and the file closed.
int read_counter(TypedFile& file) {
  if (const int code = file.open(std::string(counter_file_path), backup_counter_size);
      code != io::ok)
    return code;
  std::array<std::uint8_t, backup_counter_size> record{};
  if (const int code = file.read(record); code != io::ok) {
    file.close_silently();
    return code;
  }
  backup.backup_counter = decode_backup_counter(record);
  return io::ok;
}

// Record 0 of the open counter file := backup.backup_counter; the I/O result.
int write_counter(TypedFile& file) {
  std::array<std::uint8_t, backup_counter_size> record{};
  encode_backup_counter(backup.backup_counter, record);
  if (const int code = file.seek(0); code != io::ok) return code;
  return file.write(record);
}

// A counter file made anew: one record of zeros.
void create_counter_file() {
  backup.backup_counter = BackupCounter{};
  TypedFile file;
  // A creation that fails shows in the writing: the file is not open then.
  static_cast<void>(file.create(std::string(counter_file_path), backup_counter_size));
  const int written = write_counter(file);
  if (last_failure(written, file.close()) == io::ok) setup_log::file_created(counter_file_path);
}

// The restore run's counter question, for a counter file that is missing or cannot be read:
// false when the user cancelled it. Made anew, the counter costs no set its number: a backup
// takes a number that no set on its medium uses.
bool counter_file_ready() {
  TypedFile file;
  if (read_counter(file) == io::ok) {
    file.close_silently();
    return true;
  }
  if (!backup.in_setup) {
    shared().info_subst = drive_text();
    if (show_message(msg::info_counter_missing, 0, true) == Choice::cancelled) return false;
  }
  create_counter_file();
  return true;
}

}  // namespace

std::uint8_t start_backup_window(std::uint16_t title_number, std::uint8_t mode,
                                 std::uint8_t no_cancel, char drive, BackupCaller caller) {
  backup.in_setup = caller == BackupCaller::setup;
  backup.backup_no_cancel = no_cancel;
  backup.backup_mode = mode;
  backup.backup_window_title = title_text(title_number);
  backup.backup_drive = drive;
  Tdatensicherfrm form;
  form.show_modal();
  return form.result().ok ? 0 : 1;
}

Tdatensicherfrm::Tdatensicherfrm() : ui::Form("Tdatensicherfrm") {
  set_client_size(549, 231);
  border_style = ui::BorderStyle::single;
  system_menu = false;
  key_preview = true;
  font = ui::Font{"Arial", 11, 0, ui::colors::window_text};

  const ui::Font label_font{"Arial", 15, 0, ui::colors::navy};
  Label1.set_font(label_font);
  Label1.set_bounds({20, 72, 300, 17});
  Label4.set_font({"Arial", 15, ui::style::bold, ui::colors::red});
  Label4.auto_size = false;
  Label4.word_wrap = true;
  Label4.set_bounds({20, 16, 517, 41});
  Label4.set_visible(false);
  ProgressBar1.set_bounds({16, 104, 520, 33});
  ProgressBar1.minimum = 0;
  ProgressBar1.maximum = 100;
  Label2.set_font(label_font);
  Label2.set_bounds({20, 152, 300, 17});
  Timer1.interval = 10;
  Timer1.set_enabled(false);

  on_activate = [this] { FormActivate(); };
  Timer1.on_timer = [this] { Timer1Timer(); };
  FormCreate();
}

void Tdatensicherfrm::FormCreate() {
  if (backup.backup_mode == restore_mode) {
    position = ui::Position::screen_center;
  } else {
    position = ui::Position::designed;
    left = 210;
    top = 164;
  }
}

void Tdatensicherfrm::FormActivate() {
  set_caption(backup.backup_window_title.str());
  // A message window of the run closing over this one activates it again: that starts nothing.
  if (run_started_) return;
  run_started_ = true;
  Timer1.set_enabled(true);
}

void Tdatensicherfrm::Timer1Timer() {
  Timer1.set_enabled(false);
  Label1.set_text(caption_text(msg::caption_backup_running));
  Label4.set_text(cut(caption_text(msg::caption_program_drive_warning_start) +
                          caption_text(msg::caption_program_drive_warning_end),
                      warning_capacity));
  if (backup.backup_mode != restore_mode)
    run_backup();
  else
    run_restore();
  set_modal_result(ui::ModalResult::cancel);
  close();
}

void Tdatensicherfrm::show_progress(bool final) {
  ++backup.progress_count;
  if (final) {
    backup.progress_percent = 100;
  } else {
    // A damaged catalog may give a denominator of 0.
    const std::int32_t total = backup.progress_total > 0 ? backup.progress_total : 1;
    backup.progress_percent = backup.progress_count / total;
  }
  if (backup.progress_percent > 100) backup.progress_percent = 100;
  // A step per record mostly leaves the percentage as it was: the bar and its text are only
  // touched when it changes (the same text again would change nothing on the screen either).
  if (backup.progress_percent != shown_percent_ || backup.backup_mode != shown_mode_) {
    shown_percent_ = backup.progress_percent;
    shown_mode_ = backup.backup_mode;
    ProgressBar1.set_position(backup.progress_percent);
    Label2.set_text(int_to_text(backup.progress_percent, 4) +
                    (backup.backup_mode != restore_mode ? " % gesichert" : " % eingelesen"));
  }
  // The full bar stays in view for a second before the final message.
  if (final) wait_ms(full_bar_ms);
  wait_ms(0);
}

void Tdatensicherfrm::run_restore() {
  ReadOnlyFiles read_only;
  backup.progress_total = 0;
  backup.progress_count = 0;
  setup_log::outcome(false);
  set_backup_drive(backup.backup_drive);

  const bool user_cancelled = !counter_file_ready() || !choose_backup_set();
  if (!user_cancelled) {
    // Nothing of the data folder has been touched so far.
    hourglass_on();
    RunEvents events;
    events.progress_total = [](std::int32_t total) { backup.progress_total = total; };
    events.progress_step = [this] { show_progress(false); };
    result_ = restore_run(backup.set_data, backup.set_catalog, events);
    setup_log::outcome(result_.ok);
    setup_log::restore(backup.set_number, backup.backup_drive, result_.catalog, result_.ok,
                       result_.io_code, result_.problem);
  }
  hourglass_off();

  if (result_.ok) {
    show_progress(true);
    shared().info_subst = int_to_text(backup.set_number, 0) + " von Laufwerk " + drive_text();
    show_message(msg::info_restore_finished, 0, false);
  } else if (user_cancelled) {
    show_message(msg::info_restore_cancelled, 0, false);
  } else {
    // The live data files are as they were before the run (or, when not even the old files could
    // go back, without STAMM.DAT until the next restore completes the new set): restore_run
    // leaves no mixed set behind.
    show_message(msg::info_restore_failed, help_page::restore_failed, false);
  }
}

void Tdatensicherfrm::run_backup() {
  backup.progress_count = 0;
  setup_log::outcome(false);
  set_backup_drive(backup.backup_drive);
  Label4.set_visible(shared().program_drive[0] == backup.backup_drive);

  // A counter file that is missing or cannot be read is made anew; the set's number does not
  // depend on it (a number no set on the medium uses).
  TypedFile counter;
  if (read_counter(counter) != io::ok) {
    create_counter_file();
    // Whether it opens is asked below.
    static_cast<void>(counter.open(std::string(counter_file_path), backup_counter_size));
  }

  backup.set_data_created = false;
  // A counter file that cannot even be made anew (held by another program) fails the backup.
  if (counter.is_open() && prepare_backup_medium()) {
    RunEvents events;
    events.progress_total = [](std::int32_t total) { backup.progress_total = total; };
    events.progress_step = [this] { show_progress(false); };
    events.required_file_missing = [](std::string_view file_name) {
      shared().error_subst = file_name;
      show_error(msg::error_data_file_not_opened, 0);
    };
    events.block_not_written = [] { show_message(msg::info_medium_error, 0, false); };
    const std::string folder = set_folder_on(backup.backup_drive);
    result_ = backup_run(backup.set_data, set_file_path(folder, backup.set_name,
                                                        set_catalog_extension),
                         backup.backup_tag, events);
  }
  if (result_.ok) {
    // The set is complete and stays, even when the counter cannot be written: the next backup
    // takes a number that no set on the medium uses, so a counter left behind overwrites nothing.
    count_backup(backup.backup_counter, backup.set_number, backup.backup_tag);
    static_cast<void>(write_counter(counter));
    setup_log::outcome(true);
  }
  counter.close_silently();

  shared().info_subst =
      cut(int_to_text(backup.backup_counter.last_set_number, 0) + " auf Laufwerk " + drive_text() +
              " im Ordner " + std::string(backup_folder.substr(1)),
          outcome_subst_capacity);
  if (result_.ok) {
    show_progress(true);
    show_message(msg::info_backup_finished, 0, false);
    return;
  }
  show_message(msg::info_backup_failed, 0, false);
  backup.set_data.close_silently();
  remove_new_set(set_folder_on(backup.backup_drive), backup.set_name, backup.set_data_created,
                 result_.catalog_created);
}

}  // namespace mk
