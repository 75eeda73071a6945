// What every backend of the form model must do (headless/ and win32/ are the two).
//
// The model owns the semantics: keys, focus, default and cancel buttons, modal runs, activation,
// timers. A backend only
// - makes a window for a form with all its controls when it is about to be shown, and destroys
//   it when the form has closed (also when an exception ends the run);
// - keeps the window in step with the model: each change of a shown form, control or timer is
//   reported with what changed (Change), and the backend updates just that;
// - runs the modal loop of a form until the form's modal result is set, firing its timers and
//   feeding the user's input into the model through its "input" entry points (form.h, grid.h);
// - shows the plain message box, the application cursor and tells the screen's work area.
// It never decides what a key, a click or a close does: it hands them to the model.
#pragma once

#include <string>

#include "ui/form.h"
#include "ui/look.h"

namespace mk::ui {

class Backend {
 public:
  virtual ~Backend() = default;
  // A form is about to be shown: create its window with all its controls.
  virtual void form_created(Form& f) = 0;
  // The form's activation handler has run for the first time: the state the user first sees.
  virtual void form_presented(Form& f) = 0;
  // Runs the form's modal loop until its modal result is set (timers fire, input arrives).
  virtual void run_modal(Form& f) = 0;
  // The form has closed: destroy its window. Must not throw. It also runs when an exception ends
  // the run (the program's end); std::uncaught_exceptions() then tells that apart.
  virtual void form_destroyed(Form& f) = 0;
  virtual void form_changed(Form& f, Change what) = 0;
  virtual void control_changed(Control& c, Change what) = 0;
  virtual void timer_changed(Timer& t) = 0;
  virtual void process_messages() = 0;
  virtual void message_box(const std::string& text, const std::string& caption) = 0;
  virtual void set_cursor(Cursor c) = 0;
  virtual Rect work_area() = 0;
};

}  // namespace mk::ui
