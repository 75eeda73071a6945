#include "app/uidriver/user_input.h"

#include <optional>

#include "app/uidriver/window_reader.h"
#include "ui/form.h"
#include "ui/win32/control_names.h"

namespace mk::uidriver {
namespace {

// How long a key stays down.
constexpr DWORD key_held_ms = 40;

LPARAM key_data(int virtual_key, bool up, bool alt = false) {
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(virtual_key), MAPVK_VK_TO_VSC);
  LPARAM data = 1 | static_cast<LPARAM>(scan << 16);
  if (alt) data |= static_cast<LPARAM>(1) << 29;
  if (up) data |= static_cast<LPARAM>(0xC0000000u);
  return data;
}

// Shift held down in the key state that the program's thread reads (GetKeyState) while it takes
// a posted key: the two threads share their input state for as long as this lives.
class ShiftHeld {
 public:
  explicit ShiftHeld(HWND form)
      : own_(GetCurrentThreadId()), program_(GetWindowThreadProcessId(form, nullptr)) {
    attached_ = program_ != 0 && AttachThreadInput(own_, program_, TRUE) != FALSE;
    set(true);
  }
  ~ShiftHeld() {
    set(false);
    if (attached_) AttachThreadInput(own_, program_, FALSE);
  }
  ShiftHeld(const ShiftHeld&) = delete;
  ShiftHeld& operator=(const ShiftHeld&) = delete;

 private:
  static void set(bool down) {
    BYTE state[256];
    if (!GetKeyboardState(state)) return;
    state[VK_SHIFT] = down ? 0x80 : 0;
    state[VK_LSHIFT] = down ? 0x80 : 0;
    SetKeyboardState(state);
  }
  DWORD own_;
  DWORD program_;
  bool attached_ = false;
};

HWND focus_or(HWND form) {
  HWND focus = focused_window(form);
  return focus != nullptr ? focus : form;
}

LPARAM point_data(POINT p) { return MAKELPARAM(p.x, p.y); }

}  // namespace

void press_key(HWND form, int virtual_key, unsigned modifiers) {
  const auto vk = static_cast<WPARAM>(virtual_key);
  const bool alt = (modifiers & ui::modifier::alt) != 0;
  std::optional<ShiftHeld> shift;
  if ((modifiers & ui::modifier::shift) != 0) shift.emplace(form);
  PostMessageW(focus_or(form), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk,
               key_data(virtual_key, false, alt));
  Sleep(key_held_ms);
  PostMessageW(focus_or(form), alt ? WM_SYSKEYUP : WM_KEYUP, vk, key_data(virtual_key, true, alt));
}

void type_into(HWND form, HWND edit, std::string_view cp1252) {
  if (focused_window(form) != edit) {
    RECT r{};
    GetClientRect(edit, &r);
    click_at(edit, POINT{r.right / 2, r.bottom / 2}, false);
  }
  PostMessageW(edit, EM_SETSEL, 0, -1);
  const std::wstring text = wide(cp1252);
  if (text.empty()) PostMessageW(edit, WM_CHAR, VK_BACK, key_data(VK_BACK, false));
  for (wchar_t c : text) PostMessageW(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
}

void click_button(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void click_at(HWND window, POINT p, bool double_click) {
  PostMessageW(window, WM_MOUSEMOVE, 0, point_data(p));
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point_data(p));
  PostMessageW(window, WM_LBUTTONUP, 0, point_data(p));
  if (!double_click) return;
  PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, point_data(p));
  PostMessageW(window, WM_LBUTTONUP, 0, point_data(p));
}

bool bring_row_into_view(HWND grid, int row, POINT& point) {
  const UINT message = ui::win32::grid_row_point_message();
  auto where = [&] {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(grid, message, static_cast<WPARAM>(row), 0, SMTO_ABORTIFHUNG, 1000,
                             &answer))
      return false;
    if (static_cast<LRESULT>(answer) == -1) return false;
    point = POINT{static_cast<short>(LOWORD(answer)), static_cast<short>(HIWORD(answer))};
    return true;
  };
  if (where()) return true;
  // As a user with the scroll bar: to the top, then one line down at a time.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(grid, WM_VSCROLL, SB_TOP, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  for (int step = 0; step <= row; ++step) {
    if (where()) return true;
    SendMessageTimeoutW(grid, WM_VSCROLL, SB_LINEDOWN, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  return false;
}

void close_window(HWND form) { PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0); }

void press_message_box_ok(HWND box) {
  if (HWND ok = GetDlgItem(box, IDOK))
    click_button(ok);
  else
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

}  // namespace mk::uidriver
