// Pictures of real windows for the tests and the demo, saved as PNG files. A window of this
// program is rendered, not read from the screen, so that a window covered by another one (the
// backup window under the table browser) shows its own content: the window paints itself and its
// controls into a bitmap, and its frame and title bar are drawn as the system's classic frame.
// A window of another process renders itself in its own process when it is asked with the render
// message (control_names.h) and hands the pixels back through shared memory; a window that does
// not answer (a message box, a busy program) is read from the screen.
#pragma once

#include <windows.h>

#include <string>

#include "ui/png_image.h"

namespace mk::ui::win32 {

// Writes a picture of the window (frame and title bar included) to `png_path`. Returns false when
// the window is gone or the file could not be written.
bool save_window_png(HWND window, const std::wstring& png_path);

// A window of this process as it paints itself, with its visible child windows.
bool render_window(HWND window, RgbImage& image);

// The answer of a form's window to the render message: `section` is a file mapping handle that
// the asking process has put into this process, `capacity` its size. The mapping gets the
// picture's width and height (two 32-bit numbers) and, when it has room for them, its pixels (RGB
// rows, as RgbImage holds them). Returns 1 when the pixels were written, 2 when only the size was
// (too little room), 0 on failure. The handle is closed in every case.
LRESULT answer_render_request(HWND window, WPARAM section, LPARAM capacity);

}  // namespace mk::ui::win32
