/*
 * Draws the program's named pictures with GDI calls instead of bitmaps. Each picture has a natural
 * size in its own units and a drawing function; Sketch maps those units onto the target rectangle,
 * scaling x and y separately, and wraps brush, pen and font creation so each shape restores the
 * device context's selected objects when it returns. draw_picture looks the picture up by name (an
 * unknown name gets the first entry), clips to the area, draws and then restores the device
 * context.
 */
#include "ui/win32/artwork.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <initializer_list>
#include <vector>

#include "ui/win32/gdi.h"

namespace mk::ui::win32 {
namespace {

constexpr COLORREF navy = RGB(0, 0, 128);
constexpr COLORREF yellow = RGB(255, 255, 0);
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF blue = RGB(0, 64, 192);
constexpr COLORREF maroon = RGB(128, 0, 0);

struct Point {
  double x;
  double y;
};

// Draws in the picture's own units (its natural size) onto a rectangle of any size.
class Sketch {
 public:
  // The two scales can differ, so a picture drawn into a rectangle of another aspect ratio is
  // stretched: a 32 by 32 picture in a 64 by 32 area gets sx 2 and sy 1.
  Sketch(HDC dc, const RECT& area, SIZE units)
      : dc_(dc), area_(area),
        sx_(static_cast<double>(area.right - area.left) / units.cx),
        sy_(static_cast<double>(area.bottom - area.top) / units.cy) {}

  // Units map to pixels from the area's top-left corner: with sx 2 and area.left 10, x(16) is 10 +
  // 32 = 42.
  int x(double u) const { return area_.left + static_cast<int>(std::lround(u * sx_)); }
  int y(double v) const { return area_.top + static_cast<int>(std::lround(v * sy_)); }
  int thickness(double t) const {
    // Line widths follow the smaller of the two scales so that strokes do not swell along the
    // stretched axis, and never drop below one pixel.
    const int w = static_cast<int>(std::lround(t * (sx_ < sy_ ? sx_ : sy_)));
    return w < 1 ? 1 : w;
  }

  void rect(double l, double t, double r, double b, COLORREF fill) const {
    RECT rc{x(l), y(t), x(r), y(b)};
    OwnedObject brush(CreateSolidBrush(fill));
    FillRect(dc_, &rc, static_cast<HBRUSH>(brush.get()));
  }

  void round_rect(double l, double t, double r, double b, double radius, COLORREF fill) const {
    OwnedObject brush(CreateSolidBrush(fill));
    Selected b1(dc_, brush.get());
    Selected p1(dc_, GetStockObject(NULL_PEN));
    // The corner arguments are the radius turned into pixel lengths along each axis; subtracting
    // x(0) and y(0) removes the area's offset. The +1 on the right and bottom edges makes up for
    // the pixel that GDI leaves unfilled there when no pen is drawn.
    RoundRect(dc_, x(l), y(t), x(r) + 1, y(b) + 1, x(radius) - x(0), y(radius) - y(0));
  }

  void disc(double cx, double cy, double radius, COLORREF fill, COLORREF outline,
            double width = 0) const {
    OwnedObject brush(CreateSolidBrush(fill));
    // Without a width the outline is the null pen, and the outline colour is then not used.
    OwnedObject pen(width > 0 ? CreatePen(PS_SOLID, thickness(width), outline)
                              : GetStockObject(NULL_PEN));
    Selected b1(dc_, brush.get());
    Selected p1(dc_, pen.get());
    // As in round_rect, the +1 covers the edge pixel GDI leaves out with a null pen; ring below
    // draws with a pen and does not add it.
    Ellipse(dc_, x(cx - radius), y(cy - radius), x(cx + radius) + 1, y(cy + radius) + 1);
  }

  void ring(double cx, double cy, double radius, double width, COLORREF colour) const {
    OwnedObject pen(CreatePen(PS_SOLID, thickness(width), colour));
    // The null brush leaves the inside unpainted, so only the circle's outline shows.
    Selected b1(dc_, GetStockObject(NULL_BRUSH));
    Selected p1(dc_, pen.get());
    Ellipse(dc_, x(cx - radius), y(cy - radius), x(cx + radius), y(cy + radius));
  }

  void polygon(std::initializer_list<Point> points, COLORREF fill) const {
    std::vector<POINT> pts;
    for (const Point& p : points) pts.push_back(POINT{x(p.x), y(p.y)});
    OwnedObject brush(CreateSolidBrush(fill));
    Selected b1(dc_, brush.get());
    Selected p1(dc_, GetStockObject(NULL_PEN));
    Polygon(dc_, pts.data(), static_cast<int>(pts.size()));
  }

  void line(std::initializer_list<Point> points, double width, COLORREF colour) const {
    std::vector<POINT> pts;
    for (const Point& p : points) pts.push_back(POINT{x(p.x), y(p.y)});
    LOGBRUSH lb{BS_SOLID, colour, 0};
    // A geometric pen is used so that wide strokes get round ends and joins, which the question
    // mark's curve relies on.
    OwnedObject pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                 static_cast<DWORD>(thickness(width)), &lb, 0, nullptr));
    Selected p1(dc_, pen.get());
    Polyline(dc_, pts.data(), static_cast<int>(pts.size()));
  }

  // Text centred in a box; the height is in picture units. A text wider than its box is drawn
  // smaller, since the face's widths differ from system to system and a cut word looks broken.
  void text(const wchar_t* s, double l, double t, double r, double b, double height,
            COLORREF colour, bool bold, const wchar_t* face = L"Arial") const {
    RECT rc{x(l), y(t), x(r), y(b)};
    // The font height asked for is the height in units scaled like a line width, then shrunk if
    // the text would not fit the box's width.
    const int pixels = fitting_pixels(s, thickness(height), rc.right - rc.left, bold, face);
    OwnedObject font(make_font(pixels, bold, face));
    Selected f1(dc_, font.get());
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, colour);
    DrawTextW(dc_, s, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }

 private:
  // The font height at which the text fits the width, at most `pixels`.
  int fitting_pixels(const wchar_t* s, int pixels, int width, bool bold,
                     const wchar_t* face) const {
    OwnedObject font(make_font(pixels, bold, face));
    Selected f1(dc_, font.get());
    SIZE extent{};
    if (!GetTextExtentPoint32W(dc_, s, static_cast<int>(std::wcslen(s)), &extent) ||
        extent.cx <= width)
      return pixels;
    // The height shrinks by the ratio of widths: 42 pixels, a box 264 wide and a text 300 wide
    // give 42 * 264 / 300 = 36. When measuring fails the requested height is kept.
    return std::max(1, pixels * width / static_cast<int>(extent.cx));
  }

  static HFONT make_font(int pixels, bool bold, const wchar_t* face) {
    // A negative height asks GDI for the character height rather than the cell height.
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
  }

  HDC dc_;
  RECT area_;
  double sx_;
  double sy_;
};

void draw_logo(const Sketch& s) {
  // The tile covers the whole 64 by 64 picture; the M and the bar under it are drawn on top in
  // yellow.
  s.round_rect(0, 0, 64, 64, 12, navy);
  // The M as one outline: two legs and a V between them.
  s.polygon({{12, 50}, {12, 14}, {21, 14}, {32, 32}, {43, 14}, {52, 14}, {52, 50}, {44, 50},
             {44, 29}, {32, 46}, {20, 29}, {20, 50}},
            yellow);
  s.rect(12, 54, 52, 57, yellow);
}

void draw_info(const Sketch& s) {
  // The blue disc with a one-unit navy outline is shared with the question sign; the white dot and
  // the two rectangles form the letter on top.
  s.disc(16, 16, 15, blue, navy, 1);
  s.disc(16, 8.5, 2.5, white, white);
  s.rect(13.5, 13, 18.5, 26, white);
  s.rect(11.5, 24, 20.5, 26, white);
}

void draw_question(const Sketch& s) {
  s.disc(16, 16, 15, blue, navy, 1);
  s.line({{10.5, 11}, {12, 7.5}, {16, 6}, {20, 7.5}, {21.5, 11}, {20, 14}, {16, 17}, {16, 20}},
         3.2, white);
  s.disc(16, 25, 2.2, white, white);
}

void draw_help(const Sketch& s) {
  // The navy outline is drawn first and the two white pages inside it, so a navy edge stays
  // visible around and between them.
  s.polygon({{2, 7}, {16, 10}, {30, 7}, {30, 27}, {16, 30}, {2, 27}}, navy);
  s.polygon({{4, 6}, {15, 9}, {15, 27}, {4, 24}}, white);
  s.polygon({{17, 9}, {28, 6}, {28, 24}, {17, 27}}, white);
  for (double v : {12.0, 16.0, 20.0}) {
    s.line({{6, v - 1}, {13, v + 1}}, 1, RGB(128, 128, 128));
    s.line({{19, v + 1}, {26, v - 1}}, 1, RGB(128, 128, 128));
  }
}

void draw_maker(const Sketch& s) {
  // The disc fills almost all of the 48 by 48 picture with a two-unit yellow rim; the two white
  // rectangles form the letter.
  s.disc(24, 24, 23, maroon, yellow, 2);
  s.rect(12, 12, 36, 17, white);
  s.rect(21.5, 12, 26.5, 37, white);
}

void draw_title(const Sketch& s) {
  // Later shapes paint over earlier ones: the navy background first, then the yellow stripe, the
  // tile with the navy M, and the texts last.
  s.rect(0, 0, 400, 300, navy);
  s.rect(0, 196, 400, 204, yellow);
  s.round_rect(24, 24, 120, 120, 18, yellow);
  s.polygon({{42, 102}, {42, 42}, {56, 42}, {72, 70}, {88, 42}, {102, 42}, {102, 102}, {90, 102},
             {90, 64}, {72, 92}, {54, 64}, {54, 102}},
            navy);
  s.text(L"MERAKON", 132, 36, 396, 112, 42, yellow, true);
  s.text(L"Das Buchf\xFChrungsprogramm f\xFCr Vereine", 8, 140, 392, 186, 22, white, false);
  s.text(L"Installation", 8, 220, 392, 280, 30, yellow, true);
}

void draw_ornament(const Sketch& s) {
  // Each ring is an outline five units wide, drawn in this order so the later rings lie over the
  // earlier ones where they cross.
  s.ring(22, 24, 16, 5, yellow);
  s.ring(42, 24, 16, 5, white);
  s.ring(32, 42, 16, 5, RGB(166, 202, 240));
}

struct Picture {
  const char* name;
  SIZE size;
  void (*draw)(const Sketch&);
};

// The first entry is also the fallback for unknown names in picture().
constexpr Picture pictures[] = {
    {"logo", {64, 64}, draw_logo},       {"info", {32, 32}, draw_info},
    {"question", {32, 32}, draw_question}, {"help", {32, 32}, draw_help},
    {"maker", {48, 48}, draw_maker},     {"title", {400, 300}, draw_title},
    {"ornament", {64, 64}, draw_ornament},
};

const Picture& picture(const std::string& name) {
  for (const Picture& p : pictures)
    if (name == p.name) return p;
  // An unknown name gives the first picture rather than failing, so picture_size and draw_picture
  // always have a size and a drawing.
  return pictures[0];
}

}  // namespace

SIZE picture_size(const std::string& name) { return picture(name).size; }

void draw_picture(HDC dc, const RECT& area, const std::string& name) {
  const Picture& p = picture(name);
  // An empty or inverted area draws nothing; Sketch would otherwise get zero or negative scales.
  if (area.right <= area.left || area.bottom <= area.top) return;
  // The clip and the text settings made while drawing are undone by RestoreDC, so the caller's
  // device context is left as it was.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  p.draw(Sketch(dc, area, p.size));
  RestoreDC(dc, saved);
}

}  // namespace mk::ui::win32
