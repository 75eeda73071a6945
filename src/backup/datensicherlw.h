// Unit datensicherlw: the backup medium. test_medium makes sure the backup drive holds a usable
// medium (for a backup: a writable one), prepare_backup_medium gives a backup its folder, room and
// new set file, and Tdatensicherlwfrm lets the user name another drive (in restore mode it looks
// for the drives that hold a backup folder and proposes one). Each loop ends when the drive is
// usable or the user cancels; each routine returns which.
#pragma once

#include <cstdint>

#include "ui/form.h"

namespace mk {

// The room a backup needs on its medium: 12,000,000 bytes beyond twice the catalog and 4096.
inline constexpr std::int64_t backup_reserve_bytes = 2 * 2408 + 4096;
inline constexpr std::int64_t backup_required_bytes = 12'000'000;

// True when the drive is usable, false when the user cancelled. May change backup.backup_drive
// and backup_drive_number.
[[nodiscard]] bool test_medium(bool for_restore);
// Backup only: medium test, backup folder, free space, then set_name for the next set number and
// its .001 file created (backup.set_data). False when the user cancelled. May change
// backup.backup_drive.
[[nodiscard]] bool prepare_backup_medium();
// The drive window, shown modally: false when the user cancelled, otherwise backup.backup_drive
// holds the new letter.
[[nodiscard]] bool choose_backup_drive();

class Tdatensicherlwfrm : public ui::Form {
 public:
  Tdatensicherlwfrm();

  ui::Label Label1{*this, "Label1"};
  ui::Edit Edit1{*this, "Edit1"};
  ui::Button ok{*this, "ok", ui::ButtonKind::ok};
  ui::Button abbrechen{*this, "abbrechen", ui::ButtonKind::cancel};

  void FormCreate();
  void FormActivate();
  void okClick();
  void abbrechenClick();

  // Any way of closing the window other than ok counts as cancel (but see okClick).
  bool cancelled() const { return cancelled_; }

 private:
  void find_backup_drives();
  bool activated_before_ = false;
  bool cancelled_ = true;
};

}  // namespace mk
