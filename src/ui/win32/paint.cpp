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

void stroke(HDC dc, int x, int y, std::initializer_list<POINT> points, int width,
            COLORREF color) {
  std::vector<POINT> pts;
  for (POINT p : points) pts.push_back(POINT{x + p.x, y + p.y});
  LOGBRUSH lb{BS_SOLID, color, 0};
  OwnedObject pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                               static_cast<DWORD>(width), &lb, 0, nullptr));
  Selected p1(dc, pen.get());
  Polyline(dc, pts.data(), static_cast<int>(pts.size()));
}

void glyph_in(HDC dc, int x, int y, ButtonKind kind, COLORREF main, COLORREF second) {
  switch (kind) {
    case ButtonKind::ok:
      stroke(dc, x, y, {{3, 9}, {7, 13}, {15, 4}}, 3, main);
      break;
    case ButtonKind::cancel:
      stroke(dc, x, y, {{4, 4}, {14, 14}}, 3, main);
      stroke(dc, x, y, {{14, 4}, {4, 14}}, 3, main);
      break;
    case ButtonKind::no: {
      OwnedObject pen(CreatePen(PS_SOLID, 2, main));
      Selected p1(dc, pen.get());
      Selected b1(dc, GetStockObject(NULL_BRUSH));
      Ellipse(dc, x + 2, y + 2, x + 17, y + 17);
      stroke(dc, x, y, {{5, 5}, {13, 13}}, 2, main);
      break;
    }
    case ButtonKind::help:
      stroke(dc, x, y, {{5, 6}, {6, 3}, {9, 2}, {12, 3}, {13, 6}, {12, 8}, {9, 10}, {9, 12}}, 2,
             main);
      stroke(dc, x, y, {{9, 15}, {9, 15}}, 3, main);
      break;
    case ButtonKind::close: {
      // A door standing open, and an arrow leaving through it.
      RECT frame{x + 2, y + 1, x + 10, y + 17};
      OwnedObject brush(CreateSolidBrush(second));
      FillRect(dc, &frame, static_cast<HBRUSH>(brush.get()));
      stroke(dc, x, y, {{2, 1}, {10, 1}, {10, 16}, {2, 16}, {2, 1}}, 1, main);
      stroke(dc, x, y, {{8, 9}, {8, 9}}, 2, main);
      stroke(dc, x, y, {{11, 9}, {17, 9}}, 2, main);
      stroke(dc, x, y, {{14, 6}, {17, 9}, {14, 12}}, 2, main);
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

void draw_glyph(HDC dc, int x, int y, ButtonKind kind, bool enabled) {
  if (enabled) {
    glyph_in(dc, x, y, kind, glyph_color(kind), RGB(255, 224, 128));
    return;
  }
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF grey = GetSysColor(COLOR_BTNSHADOW);
  glyph_in(dc, x + 1, y + 1, kind, light, light);
  glyph_in(dc, x, y, kind, grey, GetSysColor(COLOR_BTNFACE));
}

void draw_button(HDC dc, const RECT& bounds, const ButtonLook& look) {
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

  Selected f1(dc, look.font);
  RECT text_size{0, 0, 0, 0};
  DrawTextW(dc, look.caption.c_str(), static_cast<int>(look.caption.size()), &text_size,
            DT_SINGLELINE | DT_CALCRECT);
  const bool has_glyph = look.kind != ButtonKind::custom;
  const int spacing = has_glyph && !look.caption.empty() ? 4 : 0;
  const int content = (has_glyph ? glyph_size : 0) + spacing + text_size.right;
  const int shift = look.pressed ? 1 : 0;
  int x = r.left + ((r.right - r.left) - content) / 2 + shift;
  const int middle = (r.top + r.bottom) / 2 + shift;
  if (has_glyph) {
    draw_glyph(dc, x, middle - glyph_size / 2, look.kind, look.enabled);
    x += glyph_size + spacing;
  }
  RECT text_rect{x, middle - text_size.bottom / 2, x + text_size.right + 1,
                 middle - text_size.bottom / 2 + text_size.bottom};
  draw_text(dc, look.caption, text_rect, DT_SINGLELINE | DT_LEFT | DT_TOP, look.text,
            look.enabled);

  if (look.focused) {
    RECT focus = r;
    InflateRect(&focus, -4, -4);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
}

void draw_group_frame(HDC dc, const RECT& bounds, const std::wstring& caption, HFONT font,
                      COLORREF background, COLORREF text, bool enabled) {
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
  RECT box{bounds.left + 7, bounds.top, bounds.left + 7 + cap.right + 4, bounds.top + height};
  OwnedObject brush(CreateSolidBrush(background));
  FillRect(dc, &box, static_cast<HBRUSH>(brush.get()));
  box.left += 2;
  draw_text(dc, caption, box, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP, text, enabled);
}

}  // namespace mk::ui::win32
