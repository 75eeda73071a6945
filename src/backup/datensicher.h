// Unit datensicher: the backup window Tdatensicherfrm, which runs one backup or one restore of the
// application's data files behind a progress bar and tells the outcome in a message. The window
// starts its run from a timer once it has been painted, and closes itself when the run is over;
// it keeps the run's outcome. The file work is backup_run.h's.
#pragma once

#include <cstdint>

#include "backup/backup_run.h"
#include "ui/form.h"

namespace mk {

inline constexpr std::uint8_t restore_mode = 0;
inline constexpr std::uint8_t backup_mode_on = 1;

// Who opens the backup window. The setup, restoring the initial set of a new installation, has
// a missing counter file made anew without asking the user about it.
enum class BackupCaller { application, setup };

// Runs the window for one backup (mode nonzero) or restore (mode 0) with the medium in `drive`:
// the title is title_text(title_number); no_cancel 1 takes Abbrechen from the medium messages.
// Returns 0 when the run succeeded, else 1 (also when the user cancelled it).
std::uint8_t start_backup_window(std::uint16_t title_number, std::uint8_t mode,
                                 std::uint8_t no_cancel, char drive, BackupCaller caller);

class Tdatensicherfrm : public ui::Form {
 public:
  Tdatensicherfrm();

  ui::Label Label1{*this, "Label1"};
  ui::Label Label4{*this, "Label4"};
  ui::ProgressBar ProgressBar1{*this, "ProgressBar1"};
  ui::Label Label2{*this, "Label2"};
  ui::Timer Timer1{*this, "Timer1"};

  void FormCreate();
  void FormActivate();
  void Timer1Timer();

  // One progress step; `final` shows the full bar for a second.
  void show_progress(bool final);
  void run_restore();
  void run_backup();

  // The run's outcome; not ok before the run, and for a run the user cancelled.
  const RunResult& result() const { return result_; }

 private:
  RunResult result_;
  bool run_started_ = false;
  // What the bar and Label2 show: the percentage (-1 before the first step) and the mode.
  std::int32_t shown_percent_ = -1;
  std::uint8_t shown_mode_ = 0;
};

}  // namespace mk
