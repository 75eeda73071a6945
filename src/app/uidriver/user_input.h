// The user's hand on the program's windows, from another process: window messages posted to the
// controls, as the system posts them for the mouse and the keyboard, so that they pass through
// the program's message loop and its key routing like real input.
#pragma once

#include <windows.h>

#include <string_view>

namespace mk::uidriver {

// A key press on the focused window of the form's thread: the key down now, the key up a moment
// later to whichever window has the focus then. Modifiers (ui::modifier): Alt makes it a system
// key, as the keyboard sends Alt and a letter; Shift is held in the thread's key state meanwhile.
void press_key(HWND form, int virtual_key, unsigned modifiers = 0);

// Focuses the edit (a click into it when it has not the focus), selects its whole text and
// types the text character by character; an empty text deletes what was there.
void type_into(HWND form, HWND edit, std::string_view cp1252);

// A click on a button (also a radio item or a message box's OK).
void click_button(HWND button);

// A left click, or a double click, at a point in the window's client area.
void click_at(HWND window, POINT client_point, bool double_click);

// Scrolls a grid until the row is in view; false when it does not come into view. `point` is
// where the row can be clicked.
bool bring_row_into_view(HWND grid, int row, POINT& point);

// The close box of the window's frame.
void close_window(HWND form);

// The OK button of a message box.
void press_message_box_ok(HWND box);

}  // namespace mk::uidriver
