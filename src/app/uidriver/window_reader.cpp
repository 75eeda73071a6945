#include "app/uidriver/window_reader.h"

#include <commctrl.h>

#include <algorithm>

#include "text/cp1252.h"
#include "ui/win32/control_names.h"

namespace mk::uidriver {
namespace {

using Kind = ui::Control::Kind;

// A program that is busy answers later; the reader does not wait for it longer than this.
constexpr UINT answer_ms = 250;
constexpr int message_box_text_id = 0xFFFF;

bool ask(HWND window, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR& result) {
  return SendMessageTimeoutW(window, msg, wp, lp, SMTO_ABORTIFHUNG | SMTO_BLOCK, answer_ms,
                             &result) != 0;
}

// The window's own text as the system keeps it (no message to the program).
std::wstring stored_text(HWND window) {
  wchar_t buffer[1024];
  const int length = GetWindowTextW(window, buffer, 1024);
  return std::wstring(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

// The text a control itself holds (an edit's, a grid's cells), asked with WM_GETTEXT.
std::wstring asked_text(HWND window) {
  DWORD_PTR length = 0;
  if (!ask(window, WM_GETTEXTLENGTH, 0, 0, length)) return stored_text(window);
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  DWORD_PTR got = 0;
  if (!ask(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), got))
    return {};
  buffer.resize(std::min<std::size_t>(got, length));
  return buffer;
}

std::string class_name(HWND window) {
  wchar_t buffer[256];
  const int length = GetClassNameW(window, buffer, 256);
  return narrow_text(std::wstring_view(buffer, static_cast<std::size_t>(std::max(length, 0))));
}

bool own_style(HWND window, LONG_PTR flag) {
  return (GetWindowLongPtrW(window, GWL_STYLE) & flag) != 0;
}

// The enumeration callbacks run inside the system's frames: nothing may be thrown across them.
BOOL CALLBACK collect_control(HWND child, LPARAM data) {
  try {
    if (ui::win32::read_control_kind(child) > 0)
      reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

struct WindowSearch {
  DWORD process_id;
  std::vector<HWND> found;
};

BOOL CALLBACK collect_program_window(HWND window, LPARAM data) {
  auto& s = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != s.process_id || !IsWindowVisible(window)) return TRUE;
  try {
    // A form counts once presented, so that it is read as its activation leaves it.
    const bool form = !ui::win32::read_control_name(window).empty() &&
                      GetPropW(window, ui::win32::presented_property) != nullptr;
    if (form || class_name(window) == "#32770") s.found.push_back(window);
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

std::vector<HWND> children_by_id(HWND parent, bool named_only) {
  std::vector<HWND> found;
  if (named_only) {
    EnumChildWindows(parent, collect_control, reinterpret_cast<LPARAM>(&found));
  } else {
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
      found.push_back(c);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
  return found;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

void read_radio_items(ControlState& c) {
  for (HWND item : children_by_id(c.window, false)) {
    DWORD_PTR checked = 0;
    if (ask(item, BM_GETCHECK, 0, 0, checked) && checked == BST_CHECKED)
      c.index = static_cast<int>(c.items.size());
    c.items.push_back(narrow_text(stored_text(item)));
  }
}

void read_grid(ControlState& c) {
  const std::string cells = narrow_text(asked_text(c.window));
  if (!cells.empty())
    for (const std::string& row : split(cells, '\n')) c.cells.push_back(split(row, '\t'));
  DWORD_PTR value = 0;
  if (ask(c.window, ui::win32::grid_info_message(), ui::win32::grid_info_row, 0, value))
    c.row = static_cast<int>(static_cast<LRESULT>(value));
  if (ask(c.window, ui::win32::grid_info_message(), ui::win32::grid_info_fixed_rows, 0, value))
    c.fixed_rows = static_cast<int>(static_cast<LRESULT>(value));
}

ControlState read_control(HWND window) {
  ControlState c;
  c.window = window;
  c.name = narrow_text(ui::win32::read_control_name(window));
  c.kind = static_cast<Kind>(ui::win32::read_control_kind(window) - 1);
  c.visible = own_style(window, WS_VISIBLE);
  c.enabled = !own_style(window, WS_DISABLED);
  switch (c.kind) {
    case Kind::edit:
    case Kind::memo: c.text = narrow_text(asked_text(window)); break;
    case Kind::grid: read_grid(c); break;
    case Kind::progress_bar: {
      DWORD_PTR position = 0;
      if (ask(window, PBM_GETPOS, 0, 0, position)) c.position = static_cast<int>(position);
      break;
    }
    case Kind::radio_group:
      c.text = narrow_text(stored_text(window));
      read_radio_items(c);
      break;
    default: c.text = narrow_text(stored_text(window)); break;
  }
  return c;
}

HWND message_box_text_window(HWND box) {
  if (HWND text = GetDlgItem(box, message_box_text_id)) return text;
  return nullptr;
}

}  // namespace

bool ControlState::followed() const {
  switch (kind) {
    case Kind::label:
    case Kind::static_text:
    case Kind::edit:
    case Kind::progress_bar: return true;
    default: return false;
  }
}

std::string ControlState::shown() const {
  return kind == Kind::progress_bar ? std::to_string(position) : text;
}

std::vector<HWND> program_windows(DWORD process_id) {
  WindowSearch search{process_id, {}};
  EnumWindows(collect_program_window, reinterpret_cast<LPARAM>(&search));
  std::reverse(search.found.begin(), search.found.end());
  return search.found;
}

bool read_window(HWND window, WindowState& out) {
  if (!IsWindow(window)) return false;
  out = WindowState{};
  out.window = window;
  out.caption = narrow_text(stored_text(window));
  out.enabled = IsWindowEnabled(window) != FALSE;
  const std::string cls = class_name(window);
  if (cls == "#32770") {
    out.message_box = true;
    out.form = "msgbox";
    HWND text = message_box_text_window(window);
    if (text == nullptr) return false;  // not made yet
    out.text = narrow_text(stored_text(text));
    return true;
  }
  if (ui::win32::read_control_name(window).empty()) return false;
  out.form = cls;
  for (HWND child : children_by_id(window, true)) out.controls.push_back(read_control(child));
  return true;
}

std::uintptr_t waiting_mark(HWND form_window) {
  return reinterpret_cast<std::uintptr_t>(GetPropW(form_window, ui::win32::waiting_property));
}

HWND focused_window(HWND any_window_of_thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const DWORD thread = GetWindowThreadProcessId(any_window_of_thread, nullptr);
  if (thread == 0 || !GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

std::wstring wide(std::string_view cp1252) {
  const std::u16string u = cp1252_to_utf16(cp1252);
  return std::wstring(u.begin(), u.end());
}

std::string narrow_text(std::wstring_view utf16) {
  return utf16_to_cp1252(std::u16string(utf16.begin(), utf16.end()));
}

}  // namespace mk::uidriver
