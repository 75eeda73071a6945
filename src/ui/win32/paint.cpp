#include "ui/win32/paint.h"

#include <initializer_list>
#include <vector>

#include "ui/win32/gdi.h"

namespace mk::ui::win32 {
namespace {

UINT text_flags(const TextLook& look) {
  UINT flags = DT_EXPANDTABS | DT_NOPREFIX;
  if (look.word_wrap) flags |= DT_WORDBREAK;
  if (look.alignment == Alignment::center) flags |= DT_CENTER;
  if (look.alignment == Alignment::right) flags |= DT_RIGHT;
  return flags;
}

// Text drawn as the system draws disabled captions: a light copy under a grey one.
void draw_text_embossed(HDC dc, const std::wstring& text, RECT rc, UINT flags) {
  SetBkMode(dc, TRANSPARENT);
  OffsetRect(&rc, 1, 1);
  SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, flags);
  OffsetRect(&rc, -1, -1);
  SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, flags);
}

void draw_text(HDC dc, const std::wstring& text, RECT rc, UINT flags, COLORREF color,
               bool enabled) {
  if (!enabled) {
    draw_text_embossed(dc, text, rc, flags);
    return;
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, flags);
}

// A glyph's lines, its points and widths in units of the 18-unit glyph box.
void stroke(HDC dc, int x, int y, std::initializer_list<POINT> points, int width,
            COLORREF color, Dpi dpi) {
  std::vector<POINT> pts;
  for (POINT p : points) pts.push_back(POINT{x + dpi.px(p.x), y + dpi.px(p.y)});
  LOGBRUSH lb{BS_SOLID, color, 0};
  OwnedObject pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                               static_cast<DWORD>(dpi.px(width)), &lb, 0, nullptr));
  Selected p1(dc, pen.get());
  Polyline(dc, pts.data(), static_cast<int>(pts.size()));
}

void glyph_in(HDC dc, int x, int y, ButtonKind kind, COLORREF main, COLORREF second, Dpi dpi) {
  switch (kind) {
    case ButtonKind::ok:
      stroke(dc, x, y, {{3, 9}, {7, 13}, {15, 4}}, 3, main, dpi);
      break;
    case ButtonKind::cancel:
      stroke(dc, x, y, {{4, 4}, {14, 14}}, 3, main, dpi);
      stroke(dc, x, y, {{14, 4}, {4, 14}}, 3, main, dpi);
      break;
    case ButtonKind::no: {
      OwnedObject pen(CreatePen(PS_SOLID, dpi.px(2), main));
      Selected p1(dc, pen.get());
      Selected b1(dc, GetStockObject(NULL_BRUSH));
      Ellipse(dc, x + dpi.px(2), y + dpi.px(2), x + dpi.px(17), y + dpi.px(17));
      stroke(dc, x, y, {{5, 5}, {13, 13}}, 2, main, dpi);
      break;
    }
    case ButtonKind::help:
      stroke(dc, x, y, {{5, 6}, {6, 3}, {9, 2}, {12, 3}, {13, 6}, {12, 8}, {9, 10}, {9, 12}}, 2,
             main, dpi);
      stroke(dc, x, y, {{9, 15}, {9, 15}}, 3, main, dpi);
      break;
    case ButtonKind::close: {
      // A door standing open, and an arrow leaving through it.
      RECT frame{x + dpi.px(2), y + dpi.px(1), x + dpi.px(10), y + dpi.px(17)};
      OwnedObject brush(CreateSolidBrush(second));
      FillRect(dc, &frame, static_cast<HBRUSH>(brush.get()));
      stroke(dc, x, y, {{2, 1}, {10, 1}, {10, 16}, {2, 16}, {2, 1}}, 1, main, dpi);
      stroke(dc, x, y, {{8, 9}, {8, 9}}, 2, main, dpi);
      stroke(dc, x, y, {{11, 9}, {17, 9}}, 2, main, dpi);
      stroke(dc, x, y, {{14, 6}, {17, 9}, {14, 12}}, 2, main, dpi);
      break;
    }
    case ButtonKind::custom:
      break;
  }
}

COLORREF glyph_color(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::ok: return RGB(0, 128, 0);
    case ButtonKind::cancel:
    case ButtonKind::no: return RGB(192, 0, 0);
    case ButtonKind::help: return RGB(0, 0, 192);
    case ButtonKind::close: return RGB(96, 64, 0);
    case ButtonKind::custom: break;
  }
  return RGB(0, 0, 0);
}

}  // namespace

int line_height(HDC dc, HFONT font) {
  Selected f1(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return tm.tmHeight;
}

SIZE measure_text_block(HDC dc, const TextLook& look, int width) {
  Selected f1(dc, look.font);
  RECT rc{0, 0, width > 0 ? width : 1, 0};
  std::wstring text = look.text.empty() ? std::wstring(L" ") : look.text;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, text_flags(look) | DT_CALCRECT);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

void draw_text_block(HDC dc, const RECT& client, const TextLook& look, COLORREF background) {
  if (background != CLR_INVALID) {
    OwnedObject brush(CreateSolidBrush(background));
    FillRect(dc, &client, static_cast<HBRUSH>(brush.get()));
  }
  if (look.text.empty()) return;
  RECT rc = client;
  if (look.layout != Layout::top) {
    const int height = measure_text_block(dc, look, client.right - client.left).cy;
    const int room = (client.bottom - client.top) - height;
    if (room > 0) rc.top += look.layout == Layout::center ? room / 2 : room;
  }
  Selected f1(dc, look.font);
  draw_text(dc, look.text, rc, text_flags(look), look.color, look.enabled);
}

void draw_glyph(HDC dc, int x, int y, ButtonKind kind, bool enabled, Dpi dpi) {
  if (enabled) {
    glyph_in(dc, x, y, kind, glyph_color(kind), RGB(255, 224, 128), dpi);
    return;
  }
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF grey = GetSysColor(COLOR_BTNSHADOW);
  const int offset = dpi.px(1);
  glyph_in(dc, x + offset, y + offset, kind, light, light, dpi);
  glyph_in(dc, x, y, kind, grey, GetSysColor(COLOR_BTNFACE), dpi);
}

SIZE measure_caption(HDC dc, HFONT font, const std::wstring& caption) {
  Selected f1(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
            DT_SINGLELINE | DT_CALCRECT);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE button_text_room(const RECT& bounds, ButtonKind kind, Dpi dpi) {
  // The default button's black frame and the raised edge inside it, on every side.
  constexpr int frame = 1 + 2;
  const int glyph = kind == ButtonKind::custom ? 0 : dpi.px(glyph_size) + dpi.px(glyph_spacing);
  return SIZE{bounds.right - bounds.left - 2 * frame - glyph,
              bounds.bottom - bounds.top - 2 * frame};
}

void draw_button(HDC dc, const RECT& bounds, const ButtonLook& look) {
  const Dpi dpi = look.dpi;
  RECT r = bounds;
  if (look.framed) {
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  {
    OwnedObject face(CreateSolidBrush(look.face));
    FillRect(dc, &r, static_cast<HBRUSH>(face.get()));
  }
  if (look.pressed) {
    OwnedObject shadow(CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
    FrameRect(dc, &r, static_cast<HBRUSH>(shadow.get()));
  } else {
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  }

  const SIZE caption = measure_caption(dc, look.font, look.caption);
  const RECT text_size{0, 0, caption.cx, caption.cy};
  Selected f1(dc, look.font);
  const bool has_glyph = look.kind != ButtonKind::custom;
  const int glyph = dpi.px(glyph_size);
  const int spacing = has_glyph && !look.caption.empty() ? dpi.px(glyph_spacing) : 0;
  const int content = (has_glyph ? glyph : 0) + spacing + text_size.right;
  const int shift = look.pressed ? 1 : 0;
  int x = r.left + ((r.right - r.left) - content) / 2 + shift;
  const int middle = (r.top + r.bottom) / 2 + shift;
  if (has_glyph) {
    draw_glyph(dc, x, middle - glyph / 2, look.kind, look.enabled, dpi);
    x += glyph + spacing;
  }
  RECT text_rect{x, middle - text_size.bottom / 2, x + text_size.right + 1,
                 middle - text_size.bottom / 2 + text_size.bottom};
  draw_text(dc, look.caption, text_rect, DT_SINGLELINE | DT_LEFT | DT_TOP, look.text,
            look.enabled);

  if (look.focused) {
    RECT focus = r;
    InflateRect(&focus, -dpi.px(4), -dpi.px(4));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
}

RECT group_inside(HDC dc, const RECT& bounds, HFONT font, Dpi dpi) {
  const int caption = line_height(dc, font);
  return RECT{bounds.left + dpi.px(3), bounds.top + caption, bounds.right - dpi.px(3),
              bounds.bottom - dpi.px(3)};
}

void draw_group_frame(HDC dc, const RECT& bounds, const std::wstring& caption, HFONT font,
                      COLORREF background, COLORREF text, bool enabled, Dpi dpi) {
  {
    OwnedObject brush(CreateSolidBrush(background));
    FillRect(dc, &bounds, static_cast<HBRUSH>(brush.get()));
  }
  const int height = line_height(dc, font);
  RECT frame = bounds;
  frame.top += height / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (caption.empty()) return;
  Selected f1(dc, font);
  RECT cap{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &cap,
            DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  const int left = bounds.left + dpi.px(7);
  RECT box{left, bounds.top, left + cap.right + dpi.px(4), bounds.top + height};
  OwnedObject brush(CreateSolidBrush(background));
  FillRect(dc, &box, static_cast<HBRUSH>(brush.get()));
  box.left += dpi.px(2);
  draw_text(dc, caption, box, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP, text, enabled);
}

}  // namespace mk::ui::win32
