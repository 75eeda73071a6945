// Unit setupunit: the front of the setup program and its installation sequence.
//   - the single-instance guard, which runs before any window exists;
//   - the program entry run_setup_program (title, main window, the end of the program);
//   - the main setup window Tsetupfrm: FormActivate records the source folder and proposes a
//     drive, k_okClick runs the installation sequence to the end of the program, k_escClick
//     ends the program.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "ui/form.h"

namespace mk {

inline constexpr std::string_view setup_title = "MERAKON-Setup";
inline constexpr std::string_view setup_caption =
    "Installationsprogramm f\xFCr MERAKON Das Buchf\xFChrungsprogramm f\xFCr Vereine";
inline constexpr std::string_view invalid_drive_text = "Ung\xFCltige Laufwerkbezeichnung";
inline constexpr std::string_view aborted_text = "Installation abgebrochen";
// What the installation needs free on the target drive, in millions of bytes.
inline constexpr std::int64_t required_free_megabytes = 12;

// The handle of the last mutex the guard created; closed when the program ends through its main
// window or through the guard. no_handle before the guard has run.
extern MutexHandle instance_mutex;

// Creates the mutexes "MERAKON.EXE", "MKONTOOL.EXE" and "MKONPP.EXE" in turn; when one existed
// already, shows "<name> l\xE4uft bereits!" and ends the program (EndHow::guard, exit code 0).
void guard_single_instance();
// Closes instance_mutex when it is open.
void release_instance_mutex();

// The setup program: the guard, the title, the main window until it closes. Never returns: every
// way out ends the program (program_end.h).
[[noreturn]] void run_setup_program();

// Fills shared().found_drive_count and shared().found_drives with the drives C..Z (at most 10) whose
// root holds an entry WMERAKOND that is neither hidden nor system.
void scan_installed_drives();

// "Auf dem Laufwerk ist nicht gen\xFCgend Speicherplatz frei. MERAKON ben\xF6tigt mind. 12 MB"
std::string free_space_text();

class Tsetupfrm : public ui::Form {
 public:
  Tsetupfrm();

  ui::Label Label2{*this, "Label2"};
  ui::Edit Edit1{*this, "Edit1"};
  ui::Label Label1{*this, "Label1"};
  ui::Label Label5{*this, "Label5"};
  ui::Image Image1{*this, "Image1"};
  ui::Button k_ok{*this, "k_ok", ui::ButtonKind::ok};
  ui::Button k_esc{*this, "k_esc", ui::ButtonKind::cancel};

  void FormActivate();
  // The installation sequence; ends the program on every path.
  [[noreturn]] void k_okClick();
  void k_escClick();

 private:
  // The steps of the installation sequence, in order. Those returning bool return false when the
  // sequence goes to its end steps.
  bool drive_letter_valid(const std::string& drive);
  bool drive_made_current(const std::string& drive);
  bool enough_free_space();
  void lock_buttons();
  void create_folder_tree();
  void hide_drive_prompt();
  bool program_files_installed();
  bool master_file_opens();
  bool initial_data_restored();
  void read_master_record();
  bool convert_old_data();
  void refuse_drive();
  // Whether the installation is complete.
  bool install(const std::string& drive);
  [[noreturn]] void end_steps(bool installed);
};

}  // namespace mk
