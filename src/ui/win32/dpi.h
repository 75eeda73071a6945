// The model's pixel figures are pixels at 96 DPI; a window shows them at its own DPI. Everything
// the backend puts on the screen (places, sizes, fonts, glyphs, pictures) goes through a Dpi, and
// what comes back from the screen (mouse points, the work area) is turned into 96-DPI units, so
// that the program's layout rules see the same figures at any scaling. The DPI functions of newer
// Windows versions are looked up at run time: without them a window has the screen's DPI.
#pragma once

#include <windows.h>

#include "ui/look.h"

namespace mk::ui::win32 {

inline constexpr int design_dpi = 96;

struct Dpi {
  int value = design_dpi;

  // Units to pixels and back, rounded to the nearest.
  int px(int units) const { return MulDiv(units, value, design_dpi); }
  int units(int pixels) const { return MulDiv(pixels, design_dpi, value); }
  // Scaled edge by edge, so that rectangles that touch in units touch on the screen.
  RECT px(const Rect& r) const { return {px(r.left), px(r.top), px(r.right()), px(r.bottom())}; }
  friend bool operator==(const Dpi&, const Dpi&) = default;
};

// The DPI a window is shown at.
Dpi window_dpi(HWND window);
// The DPI of the primary screen, for what belongs to no window (the work area).
Dpi system_dpi();
// The outer rectangle of a window whose client area is `client`, with the frame of that DPI.
RECT outer_rect(RECT client, DWORD style, DWORD ex_style, Dpi dpi);

}  // namespace mk::ui::win32
