// What each kind of control is to the Win32 backend: its window class and styles, what its window
// shows, how it is drawn and answers, and which of the views' steps keep it in step with the
// model. One entry per kind in one table (control_kinds.cpp, with the steps that serve one kind
// only); views.cpp treats every control alike through it. Internal to the Win32 backend.
#pragma once

#include <windows.h>

#include <string>

#include "ui/form.h"
#include "ui/win32/text_fit.h"
#include "ui/win32/views.h"

namespace mk::ui::win32 {

// The background of a control that the program gave no colour of its own.
enum class Face {
  form,    // its form's colour (the toolkit's parent colour)
  window,  // the system's window colour: what the user types or reads in
  own,     // the model's button face
};

struct ControlKind {
  Control::Kind kind;
  const wchar_t* window_class;
  DWORD style = 0;  // besides WS_CHILD | WS_CLIPSIBLINGS, the visibility and the enabling
  DWORD ex_style = 0;
  // A system control, subclassed (Views::native_message); else a window of ours
  // (Views::custom_message), drawn by `paint`.
  bool native = false;
  Face face = Face::form;
  // The window's text, at its creation and after each change of the model's.
  std::wstring (*shown_text)(const Control&) = nullptr;
  // How its text lays out, for the fit check (text_fit.h); none: the fit check passes it by.
  void (*text_rules)(const Control&, TextRules&) = nullptr;
  // The user types or selects in it: a new text keeps the selection and is not taken for typing.
  bool user_text = false;
  // Entered by keyboard or program, it selects its whole text, as the toolkit's edits do.
  bool selects_on_entry = false;
  // Change::position is its own position (the bar's, the choice, the scrolling), not its place.
  bool has_position = false;
  // Its size follows its text too: `arrange` after each new text.
  bool sized_by_text = false;
  // After the window is made and after its size or font changed.
  void (Views::*arrange)(ControlView&) = nullptr;
  // After the window is made and after every change: the fields the model sets without saying
  // so (plain fields), cheap to re-apply.
  void (Views::*refresh)(ControlView&) = nullptr;
  // A window of ours paints itself with this.
  void (Views::*paint)(ControlView&, HDC, const RECT&) = nullptr;
  // An owner-drawn system control draws itself with this, in the state the system gives.
  void (Views::*draw)(ControlView&, HDC, const RECT&, bool pressed, bool focused) = nullptr;
  // A notification (WM_COMMAND) from the window, or from one of its items to a window of ours.
  void (Views::*command)(ControlView&, WPARAM) = nullptr;
  // The messages a window of ours answers on its own before the common ones; true when it has,
  // with `result`.
  bool (Views::*input)(ControlView&, HWND, UINT, WPARAM, LPARAM, LRESULT& result) = nullptr;
};

// The entry of a kind; the kinds are numbered from 0 to control_kind_count - 1.
const ControlKind& control_kind(Control::Kind kind);
inline constexpr int control_kind_count = static_cast<int>(Control::Kind::memo) + 1;  // the last

// The model gives every control the button face and the standard font. The toolkit's controls
// take their form's colour and font instead until the program gives them their own (parent
// colour, parent font); its edits, memos and grids show the window colour.
const Font& font_of(const Control& c);
COLORREF color_of(const Control& c);

}  // namespace mk::ui::win32
