// Unit datensicherlw: the backup medium. test_medium makes sure the backup drive holds a usable
// medium (for a backup: a writable one), prepare_backup_medium gives a backup its folder, room and
// new set file, and Tdatensicherlwfrm lets the user name another drive (in restore mode it looks
// for the drives that hold a backup folder and proposes one). Each loop ends when the drive is
// usable or the user cancels: shared.last_key 27.
#pragma once

#include <cstdint>

#include "ui/form.h"

namespace mk {

// The room a backup needs on its medium: 12,000,000 bytes beyond twice the catalog and 4096.
inline constexpr std::int64_t backup_reserve_bytes = 2 * 2408 + 4096;
inline constexpr std::int64_t backup_required_bytes = 12'000'000;

// May change backup.backup_drive and backup_drive_number.
void test_medium(bool for_restore);
// Backup only: medium test, backup folder, free space, then set_name for the next set number and
// its .001 file created (backup.set_data). May change backup.backup_drive.
void prepare_backup_medium();
// The drive window, shown modally; afterwards shared.last_key 27 means cancelled, otherwise
// backup.backup_drive holds the new letter.
void choose_backup_drive();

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

 private:
  void find_backup_drives();
  bool activated_before_ = false;
};

}  // namespace mk
