#include "ui/win32/window_shot.h"

#include <cstdio>
#include <vector>

#include "ui/png_image.h"

namespace mk::ui::win32 {
namespace {

// The screen's pixels inside `area` as top-down RGB rows.
bool read_screen(const RECT& area, RgbImage& image) {
  image.width = area.right - area.left;
  image.height = area.bottom - area.top;
  if (image.width <= 0 || image.height <= 0) return false;

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, image.width, image.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied =
      BitBlt(memory, 0, 0, image.width, image.height, screen, area.left, area.top, SRCCOPY) != 0;
  SelectObject(memory, old);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> bgrx(static_cast<std::size_t>(image.width) * image.height * 4);
  const bool read = copied && GetDIBits(memory, bitmap, 0, static_cast<UINT>(image.height),
                                        bgrx.data(), &info, DIB_RGB_COLORS) == image.height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!read) return false;

  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0, o = 0; i < bgrx.size(); i += 4, o += 3) {
    image.pixels[o] = bgrx[i + 2];
    image.pixels[o + 1] = bgrx[i + 1];
    image.pixels[o + 2] = bgrx[i];
  }
  return true;
}

bool write_file(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool save_window_png(HWND window, const std::wstring& png_path) {
  RECT area{};
  if (!IsWindow(window) || !GetWindowRect(window, &area)) return false;
  RgbImage image;
  if (!read_screen(area, image)) return false;
  const std::vector<std::uint8_t> png = encode_png(image);
  return !png.empty() && write_file(png_path, png);
}

}  // namespace mk::ui::win32
