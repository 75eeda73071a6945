// The check that every text the program shows fits its control: each visible label, static text
// and button of a window, measured with the control's own font and layout rules as the program
// publishes them (ui/win32/text_fit.h), whenever a window is read; each text is measured once.
// A text that is cut, or a line of its own that breaks, and a control that reaches beyond its
// window's client area, are misfits: one line each in the report, naming window and control. The
// findings do not depend on the transcript or the script.
#pragma once

#include <windows.h>

#include <ostream>
#include <set>
#include <string>

#include "app/uidriver/window_reader.h"
#include "ui/win32/gdi.h"

namespace mk::uidriver {

class FitCheck {
 public:
  explicit FitCheck(std::ostream& report);
  ~FitCheck();
  FitCheck(const FitCheck&) = delete;
  FitCheck& operator=(const FitCheck&) = delete;

  void check(const WindowState& window);
  int misfits() const { return misfits_; }

 private:
  std::string misfit(const ControlState& control);

  std::ostream& report_;
  HDC dc_;
  ui::win32::GdiCache fonts_;
  std::set<std::string> measured_;  // window, control, text and size already measured
  int misfits_ = 0;
};

}  // namespace mk::uidriver
