// GDI resources and text conversion for the Win32 backend: the model's colours, fonts and code
// page 1252 texts turned into what the Windows API takes. Nothing here knows about forms.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "ui/look.h"
#include "ui/win32/dpi.h"

namespace mk::ui::win32 {

// The model's colour as a COLORREF; the system-colour markers become the system's colour now.
COLORREF to_colorref(Color c);

std::wstring widen(std::string_view cp1252);
std::string narrow(std::wstring_view utf16);
std::wstring window_text(HWND window);
// Every lone CR or LF becomes CR LF, the line break that DrawText and multi-line edits expect.
std::wstring with_crlf(std::wstring_view text);

// The pitch and family a face asks for: fixed pitch for the faces laid out in columns, so that
// where one is missing the font mapper picks another fixed-pitch one.
BYTE font_pitch(const std::string& face);

// Fonts and solid brushes made on first use and kept until the cache goes.
class GdiCache {
 public:
  GdiCache() = default;
  ~GdiCache();
  GdiCache(const GdiCache&) = delete;
  GdiCache& operator=(const GdiCache&) = delete;

  // The font at the DPI it is shown at (the model's heights are 96-DPI pixels).
  HFONT font(const Font& f, Dpi dpi);
  HBRUSH brush(COLORREF c);

 private:
  std::map<std::tuple<std::string, int, unsigned, int>, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
};

// Selects a GDI object into a device context for one scope.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selected() { SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A pen or brush made for one drawing and deleted after it.
class OwnedObject {
 public:
  explicit OwnedObject(HGDIOBJ object) : object_(object) {}
  ~OwnedObject() { DeleteObject(object_); }
  OwnedObject(const OwnedObject&) = delete;
  OwnedObject& operator=(const OwnedObject&) = delete;
  HGDIOBJ get() const { return object_; }

 private:
  HGDIOBJ object_;
};

}  // namespace mk::ui::win32
