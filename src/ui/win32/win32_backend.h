// The Win32 backend: the form model shown as real windows. It implements
//   - a top-level window per shown form, its window class named after the form ("Tsetupfrm"),
//     with the form's client or outer size, position rule, border, system menu, maximised state,
//     colour and caption; controls as child windows that another process can find by name
//     (control_names.h);
//   - labels, static text, bitmap buttons with drawn glyphs, radio groups, images and the grid
//     painted by the backend; edits, memos and progress bars as the system's controls;
//   - input into the model: keys (through the model first, see route_key), clicks, typed text,
//     radio choices, focus changes, the close box, timer ticks;
//   - modal runs with every other window of the thread disabled, processing of pending messages,
//     the plain message box, the application cursor (hourglass, arrow) and the screen's work area;
//   - the model's 96-DPI pixels scaled to each window's DPI (dpi.h), also after WM_DPICHANGED;
//   - for the UI driver: pictures of a window rendered by the window itself (window_shot.h) and
//     the text rules of labels, static texts and buttons (text_fit.h).
// An exception thrown by the program inside any window procedure is carried across the system's
// frames (relay.h) and leaves run_modal, process_messages or message_box as a normal C++
// exception.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/backend.h"

namespace mk::ui::win32 {

class Views;

class Win32Backend : public Backend {
 public:
  explicit Win32Backend(HINSTANCE instance = GetModuleHandleW(nullptr));
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  void form_created(Form& f) override;
  void form_presented(Form& f) override;
  void run_modal(Form& f) override;
  void form_destroyed(Form& f) override;
  void form_changed(Form& f, Change what) override;
  void control_changed(Control& c, Change what) override;
  void timer_changed(Timer& t) override;
  void process_messages() override;
  void message_box(const std::string& text, const std::string& caption) override;
  void set_cursor(Cursor c) override;
  Rect work_area() override;

  // The windows behind the model (nullptr when the form is not shown).
  HWND window_of(const Form& f) const;
  HWND window_of(const Control& c) const;

 private:
  void handle(MSG& msg);
  bool route_key(const MSG& msg);
  HWND owner_for(const Form& f) const;

  // Below the interval a pump is left out unless a window changed since the last one.
  static constexpr DWORD pump_interval_ms = 10;

  std::unique_ptr<Views> views_;
  DWORD last_pump_ = 0;
  bool shown_changed_ = true;
};

}  // namespace mk::ui::win32
