// How the Win32 backend labels its windows so that another process (the UI driver of the
// end-to-end tests) can find every form and control by the names the program gives them.
//
//   * A form is a top-level window whose window class name is the form's class name
//     ("Tsetupfrm", "Tinfofrm", ...); its window text is the caption. FindWindowW(class, nullptr)
//     or EnumWindows + GetClassNameW finds it.
//   * Every control is a child window of its form and carries two window properties:
//       "MerakonName"  a global atom holding the control's form name ("button_ok", "Edit1", ...);
//                      read it with GetPropW and GlobalGetAtomNameW (see read_control_name).
//       "MerakonKind"  the control's kind plus one (ui::Control::Kind: 1 label, 2 static text,
//                      3 edit, 4 button, 5 radio group, 6 progress bar, 7 image, 8 grid, 9 memo).
//     Both are plain property values, so GetPropW works across processes.
//   * A control's window ID is control_id_base plus its position in the form's control list.
//   * A control's window text is its text as the user sees it (a button's caption still holds
//     its "&"); an image's window text is its hint. WM_GETTEXT / GetWindowTextW reads it.
//   * A radio group is a container window; its items are its child BUTTON windows in item order,
//     item i (0-based) with window ID i + 1 and BM_GETCHECK telling whether it is chosen.
//   * The form's own window carries "MerakonName" too, holding the class name.
//   * "MerakonPresented" is on a form's window once its activation handler has run for the first
//     time: the state the user first sees (a window that the activation opens, like the drive
//     chooser, is presented before the window that opened it). Read a form only from then on.
//   * "MerakonWaiting" is on a form's window while its modal run waits for the user: the run's
//     message loop is idle and no timer of a shown form is still to fire. Its value is a new
//     number for every wait, so the same value read twice means the program did nothing between
//     the two reads. Message boxes carry no such mark.
//   * A form's window answers render_message with a picture of itself, written into shared
//     memory that the asking process hands over (window_shot.h, answer_render_request).
//   * A grid window (class MerakonGrid) answers WM_GETTEXT with its cells as shown, the columns
//     of a row separated by tabs and the rows (fixed rows included) by line feeds (no cell holds
//     either), and two registered messages (grid_info_message, grid_row_point_message) with its
//     current row, its number of fixed rows and the point where a row can be clicked.
//
// The atoms are reference-counted global atoms: each window adds one reference when it is
// created and releases it when it is destroyed.
#pragma once

#include <windows.h>

#include <string>

namespace mk::ui::win32 {

inline constexpr const wchar_t* name_property = L"MerakonName";
inline constexpr const wchar_t* kind_property = L"MerakonKind";
inline constexpr int control_id_base = 1000;
inline constexpr const wchar_t* waiting_property = L"MerakonWaiting";
inline constexpr const wchar_t* presented_property = L"MerakonPresented";

// The grid's registered messages. grid_info_message with wParam grid_info_row gives the current
// row (0-based, fixed rows counted), with grid_info_fixed_rows the number of fixed rows.
// grid_row_point_message with wParam a row gives MAKELRESULT(x, y), the centre of that row's
// cell in the current column in client coordinates, or -1 when the cell is out of view.
inline constexpr WPARAM grid_info_row = 0;
inline constexpr WPARAM grid_info_fixed_rows = 1;

inline UINT grid_info_message() {
  static const UINT message = RegisterWindowMessageW(L"MerakonGridInfo");
  return message;
}

inline UINT grid_row_point_message() {
  static const UINT message = RegisterWindowMessageW(L"MerakonGridRowPoint");
  return message;
}

// wParam: a file mapping handle valid in the program's process; lParam: the mapping's size.
inline UINT render_message() {
  static const UINT message = RegisterWindowMessageW(L"MerakonRender");
  return message;
}

// Marks a window with a name (adds a global atom reference). Returns false when it could not.
inline bool set_control_name(HWND window, const std::wstring& name) {
  ATOM atom = GlobalAddAtomW(name.c_str());
  if (atom == 0) return false;
  if (!SetPropW(window, name_property, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(atom)))) {
    GlobalDeleteAtom(atom);
    return false;
  }
  return true;
}

// Removes the name and the kind again; for the window's WM_NCDESTROY.
inline void clear_control_name(HWND window) {
  auto atom = static_cast<ATOM>(reinterpret_cast<INT_PTR>(RemovePropW(window, name_property)));
  if (atom != 0) GlobalDeleteAtom(atom);
  RemovePropW(window, kind_property);
  RemovePropW(window, presented_property);
}

// The name of a window of this or another process; empty when it has none.
inline std::wstring read_control_name(HWND window) {
  auto atom = static_cast<ATOM>(reinterpret_cast<INT_PTR>(GetPropW(window, name_property)));
  if (atom == 0) return {};
  wchar_t buffer[256];
  UINT length = GlobalGetAtomNameW(atom, buffer, 256);
  return std::wstring(buffer, length);
}

// The control's kind plus one (0 = not a control of this program).
inline int read_control_kind(HWND window) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(window, kind_property)));
}

namespace detail {

struct ControlSearch {
  const std::wstring* name;
  HWND found;
};

inline BOOL CALLBACK match_control(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<ControlSearch*>(data);
  try {
    if (read_control_kind(child) == 0 || read_control_name(child) != *search->name) return TRUE;
  } catch (...) {
    return TRUE;
  }
  search->found = child;
  return FALSE;
}

}  // namespace detail

// The first descendant of a form window with the given name, or nullptr.
inline HWND find_control(HWND form_window, const std::wstring& name) {
  detail::ControlSearch search{&name, nullptr};
  EnumChildWindows(form_window, detail::match_control, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace mk::ui::win32
