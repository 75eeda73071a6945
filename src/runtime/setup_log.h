// The setup log: what one run of the setup did, step by step, in a file that a treasurer can open
// in Notepad and send to the maker's support (format in setup_log_format.h).
//
// The entry point begins a run and ends it; in between the modules report their events with one
// call each, at the place where the event happens. A run's lines are kept in memory (at most
// run_limit bytes) until the folder \WMERAKOND exists on the target drive; from then on each line
// is added to \WMERAKOND\SETUP.LOG there as it comes. A run that never reaches the target drive,
// or whose lines cannot all be written there, goes at its end to temp_log_name in the system's
// temporary folder. The file stays below file_limit: the oldest runs make room, whole.
//
// The log writes only to a file of its own: never through a symbolic link, a junction or a
// second name of a file (Platform::open_own_file), and it adds to a file only when that file is
// recognisably a setup log (byte-order mark and run marker). Anything else at the target's name
// stays untouched and the run goes to the temporary folder; anything else there, and the run is
// not logged.
//
// Writing the log never changes what the setup does: it goes through the platform directly,
// never through the typed-file layer, so no I/O result of the program's steps sees it; a log
// that cannot be written is skipped without a word. While no run is begun (the modules' own
// tests, the makers' tool), every call here does nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "formats/backup_format.h"
#include "formats/product_files.h"
#include "runtime/choice.h"
#include "runtime/program_end.h"
#include "ui/backend.h"

namespace mk::setup_log {

// ---- the run, from the entry point

// Begins a run: its header, then the build line (the program, its version, 32 or 64 bits, the
// operating system). Drops what an earlier run left unwritten.
void begin_run(std::string_view program);
// Ends the run with the end line (the last outcome as run_ok, and the exit status) and writes
// what is left.
void end_run(int exit_code, EndHow how);
// The same for an end the program did not choose (an internal error, a script that does not fit).
void end_run_abnormally(int exit_code, std::string_view what);
// Forgets a run without writing it (a test's fresh start).
void discard_run();

// ---- the events, from the modules

// The outcome of the multi-step operation under way (the environment start, the extraction, a
// backup or restore, the conversion), which the end line tells as run_ok however the program
// ends: false as one begins or fails, true when it has succeeded; false before the first.
void outcome(bool ok);

// Program start: the medium folder (source_dir) and the installations the drive scan found.
void installations_found();
// The installation sequence: the drive the user confirmed, then its free bytes (-1: unknown).
void drive_entered(std::string_view drive);
void free_space(std::int64_t bytes);
// The drive passed the free-space test: from now on it is the target of the log. A drive refused
// before stays as it was; its run goes to the temporary folder.
void drive_accepted();
// The package directory that the extraction reads, with its number of entries.
void package_taken(std::string_view directory_path, std::size_t entries);

// A file the setup wrote.
struct WrittenFile {
  std::string_view path;
  std::uint64_t bytes = 0;
  // The file's SHA-256 in hex, once the medium brings a checksum list to check it against;
  // empty until then, and the line names none.
  std::string_view sha256 = {};
};
void program_file_written(const WrittenFile& file);
// A program file that another program holds open and that keeps its old contents.
void program_file_kept(std::string_view path);
void file_copied(const WrittenFile& file);
void copy_failed(std::string_view source, std::string_view target, std::int32_t io_code);
// A file the setup made anew for its own use (the backup module's counter file).
void file_created(std::string_view path);

// A failure: what failed, the step under way (0: none) and the I/O code, and what it was about.
void failure(std::string_view what, std::int32_t step, std::int32_t io_code,
             std::string_view detail = {});
void program_error(std::int32_t number);

// The message windows, with the text as shown (kind letter and number as the catalog has them).
void message_window(char kind, std::uint16_t number, std::string_view text);
void info_window(std::string_view title, std::string_view text);
void help_window(std::uint16_t page);
// What the user chose in a question or in a message with Abbrechen.
void answer(Choice choice);

// The restore of a backup set into the data folder: the set, its drive, the files (those of the
// catalog, each replaced when the restore succeeded) and the result.
void restore(std::int32_t set_number, char drive, const SetCatalog& catalog, bool ok,
             std::int32_t io_code, std::string_view problem);
// The conversion of the data: the version found, then the version after it, the result and the
// files it wrote when it succeeded.
void conversion_begins(std::string_view version);
void conversion_ends(std::string_view version, bool ok,
                     std::initializer_list<std::string_view> files);

// ---- the windows

// The backend of the form model with the log watching: each window as the user first sees it and
// each message box, then the backend behind it does the work. The message windows of
// message_windows.h report themselves, with kind and number.
class WatchingBackend final : public ui::Backend {
 public:
  explicit WatchingBackend(ui::Backend& inner) : inner_(inner) {}

  void form_created(ui::Form& f) override { inner_.form_created(f); }
  void form_presented(ui::Form& f) override;
  void run_modal(ui::Form& f) override { inner_.run_modal(f); }
  void form_destroyed(ui::Form& f) override { inner_.form_destroyed(f); }
  void form_changed(ui::Form& f, ui::Change what) override { inner_.form_changed(f, what); }
  void control_changed(ui::Control& c, ui::Change what) override {
    inner_.control_changed(c, what);
  }
  void timer_changed(ui::Timer& t) override { inner_.timer_changed(t); }
  void process_messages() override { inner_.process_messages(); }
  void message_box(const std::string& text, const std::string& caption) override;
  void set_cursor(ui::Cursor c) override { inner_.set_cursor(c); }
  ui::Rect work_area() override { return inner_.work_area(); }

 private:
  ui::Backend& inner_;
};

}  // namespace mk::setup_log
