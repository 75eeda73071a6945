// Unit endebild: the finish of every setup run and its end screen Tendebildfrm. finish_setup
// removes the table browser's rows files and the application's work file, shows the end screen
// for two seconds and ends the program with exit code 0.
#pragma once

#include <string_view>

#include "ui/form.h"

namespace mk {

// Never returns: ends the program through end_program(0, EndHow::exit). The first 80
// characters of caption become the end screen's caption.
[[noreturn]] void finish_setup(std::string_view caption);

class Tendebildfrm : public ui::Form {
 public:
  Tendebildfrm();

  ui::Image Image2{*this, "Image2"};
  ui::Label Label1{*this, "Label1"};
  ui::Image Image1{*this, "Image1"};
  ui::Label Label2{*this, "Label2"};
  ui::Label Label3{*this, "Label3"};
  ui::Image Image3{*this, "Image3"};
  ui::Label Label9{*this, "Label9"};
  ui::Label Label7{*this, "Label7"};
  ui::Timer Timer1{*this, "Timer1"};

  void FormCreate();
  void Timer1Timer();
};

// true until the end screen has been created once in this run.
extern bool end_screen_first_use;
// The work area was wider than 800 pixels at the first creation: the small, centred form.
extern bool end_screen_large;

// The end screen's globals back to their start values: a fresh program state for tests.
void reset_endebild();

}  // namespace mk
