// The program's windows read from another process: its top-level forms (found by the class name
// the Win32 backend gives them and the names on their controls, see ui/win32/control_names.h)
// and its message boxes (the system dialog class "#32770"), with everything a transcript shows.
// Texts are code page 1252, as the program holds them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"

namespace mk::uidriver {

struct ControlState {
  HWND window = nullptr;
  std::string name;
  ui::Control::Kind kind = ui::Control::Kind::label;
  std::string text;
  bool visible = false;
  bool enabled = false;
  std::vector<std::string> items;  // a radio group's
  int index = -1;                  // the chosen item of a radio group
  std::vector<std::vector<std::string>> cells;  // a grid's, fixed rows included
  int row = -1;                                 // a grid's current row
  int fixed_rows = 0;
  int position = 0;  // a progress bar's

  // The text the transcript follows in "text" events (a progress bar's position).
  bool followed() const;
  std::string shown() const;
};

struct WindowState {
  HWND window = nullptr;
  bool message_box = false;
  std::string form;     // the form's class name; "msgbox" for a message box
  std::string caption;
  std::string text;     // a message box's text
  std::vector<ControlState> controls;  // in the form's order
  bool enabled = false;
};

// The visible top-level windows of the process that are presented forms (their activation has
// run) or message boxes, bottom first.
std::vector<HWND> program_windows(DWORD process_id);

// False when the window is gone or is neither a form nor a message box.
bool read_window(HWND window, WindowState& out);

// The mark the program's modal run sets while it waits for the user (0: none).
std::uintptr_t waiting_mark(HWND form_window);

// The window that has the keyboard focus in the given window's thread.
HWND focused_window(HWND any_window_of_thread);

// A text of the program widened for the Windows API, and back.
std::wstring wide(std::string_view cp1252);
std::string narrow_text(std::wstring_view utf16);

}  // namespace mk::uidriver
