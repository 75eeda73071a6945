#include "ui/win32/dpi.h"

namespace mk::ui::win32 {
namespace {

// Looks up a function of user32 that older Windows versions do not have.
template <class Function>
Function user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  // The cast through a generic function pointer is how GetProcAddress results are typed.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

Dpi screen_dpi() {
  HDC screen = GetDC(nullptr);
  const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : design_dpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return Dpi{value > 0 ? value : design_dpi};
}

}  // namespace

Dpi window_dpi(HWND window) {
  static const auto get_dpi_for_window = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
  if (get_dpi_for_window != nullptr && window != nullptr)
    if (const UINT value = get_dpi_for_window(window); value > 0)
      return Dpi{static_cast<int>(value)};
  return system_dpi();
}

Dpi system_dpi() {
  static const auto get_dpi_for_system = user32_function<GetDpiForSystemFn>("GetDpiForSystem");
  if (get_dpi_for_system != nullptr)
    if (const UINT value = get_dpi_for_system(); value > 0) return Dpi{static_cast<int>(value)};
  return screen_dpi();
}

RECT outer_rect(RECT client, DWORD style, DWORD ex_style, Dpi dpi) {
  static const auto adjust_for_dpi = user32_function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (adjust_for_dpi != nullptr)
    adjust_for_dpi(&client, style, FALSE, ex_style, static_cast<UINT>(dpi.value));
  else
    AdjustWindowRectEx(&client, style, FALSE, ex_style);
  return client;
}

}  // namespace mk::ui::win32
