// Unit umsetzrout: the conversion window Tumsetzroutfrm. It shows its notice and, on its timer's
// first tick, converts the installed data set from version 3.1 to 3.2: the plan files
// planein.dat and planaus.dat become files of blank plan records, as many as the master record
// counts, and the master record's version becomes "3.2". The window keeps the outcome
// (converted()).
//
// Every file operation of the conversion is checked: when one fails, a message box names the
// file, the conversion has failed and the version is left as it was, so that the next setup run
// converts again. The user cannot close the window before the conversion has run: closed in its
// first second, it would leave data of 3.1 behind an installation reported as complete.
#pragma once

#include "formats/master_record.h"
#include "formats/product_files.h"
#include "ui/form.h"

namespace mk {

// The one plan record in memory, all zero at program start; only clear_plan_record writes it.
extern PlanRecord plan_buffer;
// Bytes 0..7 of every entry of plan_buffer become 0 and byte 8 becomes 1.
void clear_plan_record();

class Tumsetzroutfrm : public ui::Form {
 public:
  Tumsetzroutfrm();

  ui::Label Label1{*this, "Label1"};
  ui::Timer Timer1{*this, "Timer1"};

  void Timer1Timer();
  void FormCloseQuery(bool& can_close);

  // Whether the conversion ran and succeeded.
  bool converted() const { return converted_; }

 private:
  bool conversion_ran_ = false;
  bool converted_ = false;
};

// plan_buffer back to zero: a fresh program state for tests.
void reset_umsetzrout();

}  // namespace mk
