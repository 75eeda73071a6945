// The string grid's window: a custom-drawn child window (class MerakonGrid) with a sunken
// border, a fixed header row, owner-drawn cells through the model's draw_cell, grid lines,
// the focus rectangle and the scroll bars the model asks for. The model keeps the current row
// and the scroll position; keys reach it through the backend's key routing, and this window
// feeds clicks, double clicks, the mouse wheel and the scroll bars into it. It also answers
// another process that reads its cells, its current row and where a row can be clicked
// (control_names.h). Internal to the Win32 backend.
#pragma once

#include <windows.h>

#include "ui/grid.h"
#include "ui/win32/gdi.h"

namespace mk::ui::win32 {

// Paints the whole client area: cells in view, lines, the empty rest in the grid's colour. The
// model's cells are in 96-DPI units, drawn at `dpi`.
void paint_grid(const Grid& grid, HDC dc, const RECT& client, GdiCache& gdi, Dpi dpi,
                bool has_focus);
// Shows or hides the scroll bars as the model says and sets their range, page and position.
void sync_grid_scroll_bars(HWND window, const Grid& grid);

// The grid's own input messages (mouse points at `dpi`). Returns false for any other message.
// wheel_rest keeps the part of a wheel turn that did not make a whole notch.
bool grid_input(Grid& grid, HWND window, UINT msg, WPARAM wp, LPARAM lp, Dpi dpi,
                int& wheel_rest, LRESULT& result);

}  // namespace mk::ui::win32
