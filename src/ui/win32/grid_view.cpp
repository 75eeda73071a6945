#include "ui/win32/grid_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "ui/win32/control_names.h"

namespace mk::ui::win32 {
namespace {

constexpr COLORREF normal_line = RGB(192, 192, 192);
constexpr COLORREF fixed_line = RGB(0, 0, 0);

// The model's canvas over a device context, clipped to the cell being drawn. The model draws in
// 96-DPI units; the canvas scales to the window's DPI.
class GdiCanvas final : public Canvas {
 public:
  GdiCanvas(HDC dc, GdiCache& gdi, const Font& base, Dpi dpi)
      : dc_(dc), gdi_(gdi), base_(base), dpi_(dpi) {}

  void set_cell(const Rect& r) { cell_ = dpi_.px(r); }

  void fill_rect(const Rect& r) override {
    const RECT area = dpi_.px(r);
    RECT clipped;
    if (IntersectRect(&clipped, &area, &cell_))
      FillRect(dc_, &clipped, gdi_.brush(to_colorref(brush_color)));
  }

  void text_out(int x, int y, const std::string& text) override {
    Font f = base_;
    f.style = font_style;
    Selected font(dc_, gdi_.font(f, dpi_));
    SetTextColor(dc_, to_colorref(font_color));
    SetBkColor(dc_, to_colorref(brush_color));
    SetBkMode(dc_, OPAQUE);
    const std::wstring wide = widen(text);
    ExtTextOutW(dc_, dpi_.px(x), dpi_.px(y), ETO_CLIPPED, &cell_, wide.c_str(),
                static_cast<UINT>(wide.size()), nullptr);
  }

 private:
  HDC dc_;
  GdiCache& gdi_;
  Font base_;
  Dpi dpi_;
  RECT cell_{};
};

void line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// The line right of and under a cell, each line_width units wide.
void draw_cell_lines(HDC dc, const Rect& r, int width, HPEN pen, Dpi dpi) {
  if (width <= 0) return;
  const RECT cell = dpi.px(r);
  const int right = dpi.px(r.right() + width);
  const int bottom = dpi.px(r.bottom() + width);
  Selected p(dc, pen);
  for (int x = cell.right; x < right; ++x) line(dc, x, cell.top, x, bottom);
  for (int y = cell.bottom; y < bottom; ++y) line(dc, cell.left, y, right, y);
}

int clamp_position(int value, int low, int high) {
  return std::clamp(value, low, std::max(low, high));
}

// The scroll position a scroll bar message asks for.
int scrolled_to(HWND window, int bar, WPARAM wp, int current, int page) {
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(window, bar, &si);
  switch (LOWORD(wp)) {
    case SB_LINEUP: return current - 1;
    case SB_LINEDOWN: return current + 1;
    case SB_PAGEUP: return current - page;
    case SB_PAGEDOWN: return current + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return si.nTrackPos;
    case SB_TOP: return si.nMin;
    case SB_BOTTOM: return si.nMax;
    default: return current;
  }
}

void set_bar(HWND window, int bar, bool shown, int low, int high, int page, int position) {
  const LONG_PTR flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  const bool showing = (GetWindowLongPtrW(window, GWL_STYLE) & flag) != 0;
  if (showing != shown) ShowScrollBar(window, bar, shown);
  if (!shown) return;
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, low, std::max(low, high),
                static_cast<UINT>(std::max(page, 1)), position, 0};
  SetScrollInfo(window, bar, &si, TRUE);
}

// The cells as shown, for another process that reads the grid (control_names.h).
std::wstring cells_text(const Grid& grid) {
  std::string text;
  for (int row = 0; row < grid.row_count(); ++row) {
    if (row > 0) text += '\n';
    for (int col = 0; col < grid.col_count(); ++col) {
      if (col > 0) text += '\t';
      text += grid.shown_text(col, row);
    }
  }
  return widen(text);
}

LRESULT copy_text(const std::wstring& text, WPARAM capacity, LPARAM buffer) {
  if (capacity == 0 || buffer == 0) return 0;
  const std::size_t count = std::min<std::size_t>(text.size(), capacity - 1);
  auto* out = reinterpret_cast<wchar_t*>(buffer);
  std::wmemcpy(out, text.data(), count);
  out[count] = L'\0';
  return static_cast<LRESULT>(count);
}

LRESULT row_point(const Grid& grid, WPARAM row, Dpi dpi) {
  Rect cell;
  if (row >= static_cast<WPARAM>(grid.row_count()) ||
      !grid.cell_rect(grid.col(), static_cast<int>(row), cell))
    return -1;
  // A cell partly in view is clicked in the middle of its visible part.
  const int right = std::min(cell.right(), grid.client_width());
  const int bottom = std::min(cell.bottom(), grid.client_height());
  const int left = std::max(cell.left, 0);
  const int top = std::max(cell.top, 0);
  if (right <= left || bottom <= top) return -1;
  return MAKELRESULT(dpi.px((left + right) / 2), dpi.px((top + bottom) / 2));
}

// What another process asks a grid; false for any other message.
bool grid_query(const Grid& grid, UINT msg, WPARAM wp, LPARAM lp, Dpi dpi, LRESULT& result) {
  if (msg == WM_GETTEXTLENGTH) {
    result = static_cast<LRESULT>(cells_text(grid).size());
  } else if (msg == WM_GETTEXT) {
    result = copy_text(cells_text(grid), wp, lp);
  } else if (msg == grid_info_message()) {
    result = wp == grid_info_row ? grid.row() : wp == grid_info_fixed_rows ? grid.fixed_rows : -1;
  } else if (msg == grid_row_point_message()) {
    result = row_point(grid, wp, dpi);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void paint_grid(const Grid& grid, HDC dc, const RECT& client, GdiCache& gdi, Dpi dpi,
                bool has_focus) {
  const Color back = grid.color() == colors::button_face ? colors::white : grid.color();
  FillRect(dc, &client, gdi.brush(to_colorref(back)));
  GdiCanvas canvas(dc, gdi, grid.font(), dpi);
  OwnedObject normal_pen(CreatePen(PS_SOLID, 1, normal_line));
  OwnedObject fixed_pen(CreatePen(PS_SOLID, 1, fixed_line));
  Rect focus_cell;
  bool focus_seen = false;
  grid.for_each_visible_cell([&](int col, int row, const Rect& r) {
    canvas.set_cell(r);
    grid.draw_cell(canvas, col, row, r);
    const bool fixed = row < grid.fixed_rows;
    if (fixed) {
      RECT edge = dpi.px(r);
      DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    }
    if (grid.lines)
      draw_cell_lines(dc, r, grid.line_width,
                      static_cast<HPEN>(fixed ? fixed_pen.get() : normal_pen.get()), dpi);
    if (row == grid.row() && (grid.row_select || col == grid.col())) {
      focus_cell = focus_seen ? Rect{focus_cell.left, r.top, r.right() - focus_cell.left, r.height}
                              : r;
      focus_seen = true;
    }
  });
  if (has_focus && focus_seen) {
    RECT focus = dpi.px(focus_cell);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
}

void sync_grid_scroll_bars(HWND window, const Grid& grid) {
  set_bar(window, SB_VERT, grid.shows_vertical_scroll_bar(), grid.fixed_rows,
          grid.row_count() - 1, grid.visible_row_count(), grid.top_row());
  set_bar(window, SB_HORZ, grid.shows_horizontal_scroll_bar(), 0, grid.col_count() - 1,
          grid.col_count() - grid.max_left_col(), grid.left_col());
}

bool grid_input(Grid& grid, HWND window, UINT msg, WPARAM wp, LPARAM lp, Dpi dpi,
                int& wheel_rest, LRESULT& result) {
  result = 0;
  if (grid_query(grid, msg, wp, lp, dpi, result)) return true;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != window) SetFocus(window);
      int col = 0;
      int row = 0;
      if (grid.cell_at(dpi.units(GET_X_LPARAM(lp)), dpi.units(GET_Y_LPARAM(lp)), col, row))
        grid.click_cell(col, row);
      if (msg == WM_LBUTTONDBLCLK) grid.dbl_click();
      return true;
    }
    case WM_MOUSEWHEEL: {
      wheel_rest += GET_WHEEL_DELTA_WPARAM(wp);
      const int notches = wheel_rest / WHEEL_DELTA;
      wheel_rest -= notches * WHEEL_DELTA;
      if (notches != 0) grid.mouse_wheel(notches);
      return true;
    }
    case WM_VSCROLL: {
      const int top = scrolled_to(window, SB_VERT, wp, grid.top_row(), grid.visible_row_count());
      grid.scroll_to(clamp_position(top, grid.fixed_rows, grid.max_top_row()), grid.left_col());
      return true;
    }
    case WM_HSCROLL: {
      const int left = scrolled_to(window, SB_HORZ, wp, grid.left_col(), 1);
      grid.scroll_to(grid.top_row(), clamp_position(left, 0, grid.max_left_col()));
      return true;
    }
    case WM_GETDLGCODE:
      result = DLGC_WANTARROWS;
      return true;
    default: return false;
  }
}

}  // namespace mk::ui::win32
