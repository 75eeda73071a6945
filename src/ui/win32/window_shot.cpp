#include "ui/win32/window_shot.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/win32/control_names.h"

namespace mk::ui::win32 {
namespace {

// How long the asking process waits for a busy program to render itself.
constexpr UINT render_answer_ms = 5000;
constexpr std::size_t render_header = 2 * sizeof(std::uint32_t);

// A 32-bit bitmap selected into a memory DC, read back as RGB rows.
class Bitmap {
 public:
  Bitmap(int width, int height) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (bitmap_ != nullptr) old_ = SelectObject(dc_, bitmap_);
  }
  ~Bitmap() {
    if (old_ != nullptr) SelectObject(dc_, old_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  bool usable() const { return dc_ != nullptr && bits_ != nullptr; }
  HDC dc() const { return dc_; }

  void to_rgb(RgbImage& image) const {
    GdiFlush();
    image.width = width_;
    image.height = height_;
    image.pixels.resize(static_cast<std::size_t>(width_) * height_ * 3);
    const auto* bgrx = static_cast<const std::uint8_t*>(bits_);
    for (std::size_t i = 0, o = 0; o < image.pixels.size(); i += 4, o += 3) {
      image.pixels[o] = bgrx[i + 2];
      image.pixels[o + 1] = bgrx[i + 1];
      image.pixels[o + 2] = bgrx[i];
    }
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// The screen's pixels inside `area`.
bool read_screen(const RECT& area, RgbImage& image) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return false;
  Bitmap bitmap(width, height);
  if (!bitmap.usable()) return false;
  HDC screen = GetDC(nullptr);
  const bool copied =
      BitBlt(bitmap.dc(), 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
  ReleaseDC(nullptr, screen);
  if (!copied) return false;
  bitmap.to_rgb(image);
  return true;
}

bool has_style(HWND window, LONG_PTR flag) {
  return (GetWindowLongPtrW(window, GWL_STYLE) & flag) != 0;
}

// A caption button of the classic frame, `index` places from the right end of the caption bar:
// the close box, then after a gap the maximise and minimise boxes side by side.
void caption_button(HDC dc, const RECT& caption, int index, UINT kind) {
  const int width = GetSystemMetrics(SM_CXSIZE) - 2;
  const int height = GetSystemMetrics(SM_CYSIZE) - 4;
  const int right = caption.right - 2 - index * width - (index > 0 ? 2 : 0);
  RECT r{right - width, caption.top + 2, right, caption.top + 2 + height};
  DrawFrameControl(dc, &r, DFC_CAPTION, kind);
}

// The frame and title bar of a top-level window as the system's classic look draws them, around
// the client rectangle `client` (both in the DC's coordinates).
void draw_frame(HWND window, HDC dc, const RECT& outer, const RECT& client) {
  RECT frame = outer;
  FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  if (!has_style(window, WS_CAPTION) || client.top - outer.top <= client.left - outer.left) return;
  const RECT caption{client.left, outer.top + (client.left - outer.left), client.right,
                     client.top - 1};
  UINT flags = DC_TEXT | DC_GRADIENT;
  if (GetActiveWindow() == window) flags |= DC_ACTIVE;
  if (has_style(window, WS_SYSMENU)) flags |= DC_ICON;
  DrawCaption(window, dc, &caption, flags);
  if (!has_style(window, WS_SYSMENU)) return;
  caption_button(dc, caption, 0, DFCS_CAPTIONCLOSE);
  if (has_style(window, WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
    const UINT max_state = IsZoomed(window) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX;
    caption_button(dc, caption, 1,
                   max_state | (has_style(window, WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
    caption_button(dc, caption, 2,
                   DFCS_CAPTIONMIN | (has_style(window, WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
  }
}

// The window's client area as the window paints it, through WM_ERASEBKGND and WM_PRINTCLIENT,
// into a bitmap of its own: the system's controls clip their painting to their client rectangle
// in device coordinates, so each gets a DC whose origin is its own.
void paint_client(HWND window, HDC dc, POINT at, SIZE size) {
  if (size.cx <= 0 || size.cy <= 0) return;
  HDC own = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
  HGDIOBJ old = SelectObject(own, bitmap);
  SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(own), 0);
  SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(own), PRF_CLIENT);
  BitBlt(dc, at.x, at.y, size.cx, size.cy, own, 0, 0, SRCCOPY);
  SelectObject(own, old);
  DeleteObject(bitmap);
  DeleteDC(own);
}

// Paints the window and its visible descendants, bottom of the z-order first, with the window's
// top left corner at `origin` of the DC; a sunken client edge is drawn here, and the frame of a
// top-level window.
void paint_tree(HWND window, HDC dc, POINT origin, bool top_level) {
  RECT outer_screen;
  GetWindowRect(window, &outer_screen);
  RECT client;
  GetClientRect(window, &client);
  POINT client_screen{0, 0};
  ClientToScreen(window, &client_screen);
  const RECT outer{origin.x, origin.y, origin.x + outer_screen.right - outer_screen.left,
                   origin.y + outer_screen.bottom - outer_screen.top};
  const POINT at{origin.x + client_screen.x - outer_screen.left,
                 origin.y + client_screen.y - outer_screen.top};
  if (top_level) {
    draw_frame(window, dc, outer, RECT{at.x, at.y, at.x + client.right, at.y + client.bottom});
  } else if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0) {
    RECT edge = outer;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  }

  const int saved = SaveDC(dc);
  IntersectClipRect(dc, at.x, at.y, at.x + client.right, at.y + client.bottom);
  paint_client(window, dc, at, SIZE{client.right, client.bottom});
  HWND first = GetWindow(window, GW_CHILD);
  for (HWND child = first != nullptr ? GetWindow(first, GW_HWNDLAST) : nullptr; child != nullptr;
       child = GetWindow(child, GW_HWNDPREV)) {
    if (!IsWindowVisible(child)) continue;
    RECT r;
    GetWindowRect(child, &r);
    paint_tree(child, dc, POINT{origin.x + r.left - outer_screen.left,
                                origin.y + r.top - outer_screen.top},
               false);
  }
  RestoreDC(dc, saved);
}

// Asks the window's process to render the window into shared memory.
bool request_render(HWND window, RgbImage& image) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, process_id);
  if (process == nullptr) return false;
  RECT r{};
  GetWindowRect(window, &r);
  std::size_t capacity = render_header + static_cast<std::size_t>(r.right - r.left) *
                                             static_cast<std::size_t>(r.bottom - r.top) * 3;
  bool done = false;
  for (int attempt = 0; attempt < 2 && !done; ++attempt) {
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(capacity), nullptr);
    if (section == nullptr) break;
    HANDLE theirs = nullptr;
    DWORD_PTR answer = 0;
    if (DuplicateHandle(GetCurrentProcess(), section, process, &theirs, FILE_MAP_WRITE, FALSE,
                        0) &&
        SendMessageTimeoutW(window, render_message(), reinterpret_cast<WPARAM>(theirs),
                            static_cast<LPARAM>(capacity), SMTO_ABORTIFHUNG, render_answer_ms,
                            &answer) != 0 &&
        answer != 0) {
      if (const auto* view = static_cast<const std::uint8_t*>(
              MapViewOfFile(section, FILE_MAP_READ, 0, 0, capacity))) {
        std::uint32_t size[2];
        std::memcpy(size, view, sizeof(size));
        const std::size_t pixels = static_cast<std::size_t>(size[0]) * size[1] * 3;
        if (answer == 1 && render_header + pixels <= capacity && pixels > 0) {
          image.width = static_cast<int>(size[0]);
          image.height = static_cast<int>(size[1]);
          image.pixels.assign(view + render_header, view + render_header + pixels);
          done = true;
        } else {
          capacity = render_header + pixels;
        }
        UnmapViewOfFile(view);
      }
    }
    CloseHandle(section);
  }
  CloseHandle(process);
  return done;
}

bool write_file(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool render_window(HWND window, RgbImage& image) {
  RECT r{};
  if (!IsWindow(window) || !GetWindowRect(window, &r)) return false;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  Bitmap bitmap(width, height);
  if (!bitmap.usable()) return false;
  paint_tree(window, bitmap.dc(), POINT{0, 0}, !has_style(window, WS_CHILD));
  bitmap.to_rgb(image);
  return true;
}

LRESULT answer_render_request(HWND window, WPARAM section, LPARAM capacity) {
  const auto handle = reinterpret_cast<HANDLE>(section);
  LRESULT result = 0;
  RgbImage image;
  if (capacity > 0 && render_window(window, image)) {
    const auto room = static_cast<std::size_t>(capacity);
    if (auto* view = static_cast<std::uint8_t*>(
            MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, room))) {
      const std::uint32_t size[2] = {static_cast<std::uint32_t>(image.width),
                                     static_cast<std::uint32_t>(image.height)};
      if (room >= render_header) {
        std::memcpy(view, size, sizeof(size));
        result = 2;
      }
      if (room >= render_header + image.pixels.size()) {
        std::memcpy(view + render_header, image.pixels.data(), image.pixels.size());
        result = 1;
      }
      UnmapViewOfFile(view);
    }
  }
  CloseHandle(handle);
  return result;
}

bool save_window_png(HWND window, const std::wstring& png_path) {
  if (!IsWindow(window)) return false;
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  RgbImage image;
  bool rendered = false;
  if (process_id == GetCurrentProcessId())
    rendered = render_window(window, image);
  else if (!read_control_name(window).empty())
    rendered = request_render(window, image);
  RECT area{};
  if (!rendered && (!GetWindowRect(window, &area) || !read_screen(area, image))) return false;
  const std::vector<std::uint8_t> png = encode_png(image);
  return !png.empty() && write_file(png_path, png);
}

}  // namespace mk::ui::win32
