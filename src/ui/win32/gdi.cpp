#include "ui/win32/gdi.h"

#include <initializer_list>
#include <vector>

#include "text/cp1252.h"

namespace mk::ui::win32 {

BYTE font_pitch(const std::string& face) {
  for (const char* name : {"Lucida Console", "Courier New", "Courier", "Fixedsys", "Terminal"})
    if (equal_ignoring_case(face, name)) return FIXED_PITCH | FF_MODERN;
  return DEFAULT_PITCH | FF_DONTCARE;
}

COLORREF to_colorref(Color c) {
  if ((c >> 24) == 0xFF) return GetSysColor(static_cast<int>(c & 0xFF));
  return static_cast<COLORREF>(c & 0xFFFFFF);
}

std::wstring widen(std::string_view cp1252) {
  const std::u16string u = cp1252_to_utf16(cp1252);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view utf16) {
  return utf16_to_cp1252(std::u16string(utf16.begin(), utf16.end()));
}

std::wstring window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  const int got = GetWindowTextW(window, buffer.data(), length + 1);
  return std::wstring(buffer.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

std::wstring with_crlf(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r') {
      out += L"\r\n";
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (c == L'\n') {
      out += L"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

GdiCache::~GdiCache() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [key, brush] : brushes_) DeleteObject(brush);
}

HFONT GdiCache::font(const Font& f, Dpi dpi) {
  const auto key = std::make_tuple(f.name, f.height, f.style, dpi.value);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  LOGFONTW lf{};
  // A negative height asks for the character height, as the model's pixel heights mean it.
  // Scaled down to whole pixels, so that a text never outgrows its scaled control.
  const int height = f.height < 0 ? -f.height : f.height;
  lf.lfHeight = -(height * dpi.value / design_dpi);
  lf.lfWeight = (f.style & style::bold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (f.style & style::italic) ? TRUE : FALSE;
  lf.lfUnderline = (f.style & style::underline) ? TRUE : FALSE;
  lf.lfStrikeOut = (f.style & style::strike_out) ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = font_pitch(f.name);
  const std::wstring face = widen(f.name);
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  else fonts_.emplace(key, font);
  return font;
}

HBRUSH GdiCache::brush(COLORREF c) {
  if (auto it = brushes_.find(c); it != brushes_.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(c);
  brushes_.emplace(c, brush);
  return brush;
}

}  // namespace mk::ui::win32
