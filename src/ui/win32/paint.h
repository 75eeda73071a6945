// How the backend draws the controls it paints itself: labels and static text, bitmap buttons
// with their glyphs, the frame of a radio group. Pure GDI over a device context; the window
// procedures decide what to draw and pass everything in.
#pragma once

#include <windows.h>

#include <string>

#include "ui/form.h"
#include "ui/win32/dpi.h"

namespace mk::ui::win32 {

struct TextLook {
  std::wstring text;
  HFONT font = nullptr;
  COLORREF color = 0;
  bool enabled = true;
  bool word_wrap = false;
  Alignment alignment = Alignment::left;
  Layout layout = Layout::top;
};

// Fills the background (unless `background` is CLR_INVALID) and draws the text as a label does.
void draw_text_block(HDC dc, const RECT& client, const TextLook& look, COLORREF background);
// The size the text takes; with word wrap it is broken at `width`.
SIZE measure_text_block(HDC dc, const TextLook& look, int width);

struct ButtonLook {
  std::wstring caption;  // "&" marks the mnemonic, which is underlined
  ButtonKind kind = ButtonKind::custom;
  HFONT font = nullptr;
  COLORREF face = 0;
  COLORREF text = 0;
  bool enabled = true;
  bool pressed = false;
  bool focused = false;
  bool framed = false;  // the default button's black frame
  Dpi dpi;
};

void draw_button(HDC dc, const RECT& bounds, const ButtonLook& look);
// The size of a button's caption on one line, its "&" marking the underlined letter.
SIZE measure_caption(HDC dc, HFONT font, const std::wstring& caption);
// The kind's glyph in a box of glyph_size units at x, y (pixels); a disabled glyph is drawn
// embossed in grey.
void draw_glyph(HDC dc, int x, int y, ButtonKind kind, bool enabled, Dpi dpi);
constexpr int glyph_size = 18;
constexpr int glyph_spacing = 4;  // between the glyph and the caption
// The room a button leaves for its caption's text: its client area without the frame, the
// glyph and the space beside it.
SIZE button_text_room(const RECT& bounds, ButtonKind kind, Dpi dpi);

// A group box: an etched frame with the caption set into its top edge.
void draw_group_frame(HDC dc, const RECT& bounds, const std::wstring& caption, HFONT font,
                      COLORREF background, COLORREF text, bool enabled, Dpi dpi);
// The inside of a group box under its caption, where its items and its focus rectangle go.
RECT group_inside(HDC dc, const RECT& bounds, HFONT font, Dpi dpi);
// The height of one line of the font.
int line_height(HDC dc, HFONT font);

}  // namespace mk::ui::win32
