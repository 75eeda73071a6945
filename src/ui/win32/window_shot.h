// Screenshots of real windows for the tests and the demo: a window as the user sees it, read
// from the screen and saved as a PNG file. Works for windows of other processes too (the UI
// driver photographs the setup's windows).
#pragma once

#include <windows.h>

#include <string>

namespace mk::ui::win32 {

// Captures the window's outer rectangle (frame and title bar included) from the screen and
// writes it to `png_path`. Returns false when the window is not on screen or the file could not
// be written.
bool save_window_png(HWND window, const std::wstring& png_path);

}  // namespace mk::ui::win32
