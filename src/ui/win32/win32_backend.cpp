#include "ui/win32/win32_backend.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "text/cp1252.h"
#include "ui/win32/control_names.h"
#include "ui/win32/dpi.h"
#include "ui/win32/gdi.h"
#include "ui/win32/relay.h"
#include "ui/win32/views.h"

namespace mk::ui::win32 {
namespace {

// Inside a destructor that runs while another exception unwinds, a second throw would end the
// process; the kept exception then waits for the next entry point.
void rethrow_if_safe() {
  if (std::uncaught_exceptions() == 0) rethrow_kept();
}

// Every other visible window of this thread is disabled for one modal run (or message box), so
// that input reaches the modal window only; they are enabled again when the run ends, however
// it ends.
class OtherWindowsDisabled {
 public:
  explicit OtherWindowsDisabled(HWND modal) : modal_(modal) {
    EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(this));
    for (HWND w : disabled_) EnableWindow(w, FALSE);
  }
  ~OtherWindowsDisabled() {
    for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it)
      if (IsWindow(*it)) EnableWindow(*it, TRUE);
  }
  OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
  OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

 private:
  static BOOL CALLBACK collect(HWND w, LPARAM data) {
    auto* self = reinterpret_cast<OtherWindowsDisabled*>(data);
    if (w == self->modal_ || !IsWindowVisible(w) || !IsWindowEnabled(w)) return TRUE;
    try {
      self->disabled_.push_back(w);
    } catch (...) {
      return FALSE;
    }
    return TRUE;
  }

  HWND modal_;
  std::vector<HWND> disabled_;
};

// The modifier keys held while the thread takes the key message.
unsigned held_modifiers(const MSG& msg) {
  unsigned held = 0;
  if (GetKeyState(VK_SHIFT) < 0) held |= modifier::shift;
  if (GetKeyState(VK_CONTROL) < 0) held |= modifier::ctrl;
  if (msg.message == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0) held |= modifier::alt;
  return held;
}

// A timer of a shown form that will still fire: until it has, the program is not waiting for the
// user even when its message loop is idle (the end screen, the windows that start their work
// from a timer).
bool timer_pending() {
  for (const Form* shown : application().form_stack())
    for (const Timer* t : shown->timers())
      if (t->enabled() && t->interval > 0 && !t->ticking()) return true;
  return false;
}

// Marks the form's window while its run sits in GetMessageW waiting for the user, with a new
// number for every wait (control_names.h, waiting_property).
void mark_waiting(HWND window, bool waiting) {
  static std::uintptr_t wait_number = 0;
  if (!waiting) {
    RemovePropW(window, waiting_property);
    return;
  }
  if (++wait_number == 0) ++wait_number;
  SetPropW(window, waiting_property, reinterpret_cast<HANDLE>(wait_number));
}

}  // namespace

Win32Backend::Win32Backend(HINSTANCE instance) : views_(std::make_unique<Views>(instance)) {}

Win32Backend::~Win32Backend() = default;

HWND Win32Backend::window_of(const Form& f) const {
  FormView* fv = views_->find(f);
  return fv != nullptr ? fv->window : nullptr;
}

HWND Win32Backend::window_of(const Control& c) const {
  ControlView* cv = views_->find(c);
  return cv != nullptr ? cv->window : nullptr;
}

// The form's owner window keeps it above the window it belongs to; a form without an owner
// in the model is put above the form that is active when it opens.
HWND Win32Backend::owner_for(const Form& f) const {
  if (f.owner != nullptr)
    if (HWND w = window_of(*f.owner)) return w;
  const auto& stack = application().form_stack();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (*it != &f)
      if (HWND w = window_of(**it)) return w;
  return nullptr;
}

void Win32Backend::form_created(Form& f) {
  shown_changed_ = true;
  views_->create(f, owner_for(f));
  rethrow_if_safe();
}

void Win32Backend::form_presented(Form& f) {
  shown_changed_ = true;
  if (FormView* fv = views_->find(f)) {
    views_->sync_focus(*fv);
    UpdateWindow(fv->window);
    SetPropW(fv->window, presented_property, reinterpret_cast<HANDLE>(1));
  }
  rethrow_if_safe();
}

void Win32Backend::run_modal(Form& f) {
  FormView* fv = views_->find(f);
  if (fv == nullptr) return;
  OtherWindowsDisabled others(fv->window);
  views_->sync_focus(*fv);
  rethrow_kept();
  while (f.modal_result() == ModalResult::none && views_->find(f) != nullptr) {
    MSG msg;
    const HWND window = fv->window;
    mark_waiting(window, !timer_pending());
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    mark_waiting(window, false);
    if (got == -1) break;
    // A quit message is only ever posted for a kept exception (relay.h).
    if (got != 0) handle(msg);
    rethrow_kept();
  }
}

// A progress step per record asks for a pump a hundred thousand times; each costs a trip to the
// window system (far dearer under Wine than the record's own work). Nothing the user could see
// is lost by pumping only after a change of a window or once a pump interval has passed: the
// screen is as current, and input waits at most the interval.
void Win32Backend::process_messages() {
  const DWORD now = GetTickCount();
  if (!shown_changed_ && now - last_pump_ < pump_interval_ms) {
    rethrow_kept();
    return;
  }
  shown_changed_ = false;
  last_pump_ = now;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) handle(msg);
    rethrow_kept();
  }
  rethrow_kept();
}

void Win32Backend::handle(MSG& msg) {
  if (route_key(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// Keys go to the model first, so that key preview, Enter, Escape, Tab, F1 and the buttons' marked
// letters behave as the model says; only what it leaves is translated and given to the focused
// window. (No dialog manager:
// it would take Enter, Escape and Tab away from the model.)
bool Win32Backend::route_key(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: break;
    default: return false;
  }
  Form* f = views_->form_of(msg.hwnd);
  if (f == nullptr) return false;
  const int key = static_cast<int>(msg.wParam);
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return f->key_down(key, held_modifiers(msg));
    case WM_KEYUP:
    case WM_SYSKEYUP: return f->key_up(key);
    default: {
      // A character; with Alt (WM_SYSCHAR) it is a mnemonic whatever has the focus.
      const int byte = unicode_to_cp1252(static_cast<char32_t>(msg.wParam));
      if (byte <= 0) return false;
      const auto ch = static_cast<char>(byte);
      return msg.message == WM_CHAR ? f->key_press(ch) : f->mnemonic(ch);
    }
  }
}

// Runs on every path out of a run, also while the program's end unwinds: it never throws. What
// the window procedures keep meanwhile waits for the next loop or entry point.
void Win32Backend::form_destroyed(Form& f) {
  shown_changed_ = true;
  try {
    views_->destroy(f);
  } catch (...) {
    keep_exception(std::current_exception());
  }
}

void Win32Backend::form_changed(Form& f, Change what) {
  shown_changed_ = true;
  if (FormView* fv = views_->find(f)) views_->sync_form(*fv, what);
  rethrow_if_safe();
}

void Win32Backend::control_changed(Control& c, Change what) {
  shown_changed_ = true;
  if (ControlView* cv = views_->find(c)) views_->sync_control(*cv, what);
  rethrow_if_safe();
}

void Win32Backend::timer_changed(Timer& t) { views_->sync_timer(t); }

void Win32Backend::message_box(const std::string& text, const std::string& caption) {
  Form* active = application().active_form();
  HWND owner = active != nullptr ? window_of(*active) : nullptr;
  {
    OtherWindowsDisabled others(owner);
    MessageBoxW(owner, widen(text).c_str(), widen(caption).c_str(),
                MB_OK | MB_APPLMODAL | MB_SETFOREGROUND);
  }
  rethrow_kept();
}

void Win32Backend::set_cursor(Cursor c) { views_->set_cursor(c); }

// In the model's 96-DPI units, so that its layout rules (the end screen's 800 pixels, the
// browser's rows) decide alike at any scaling.
Rect Win32Backend::work_area() {
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  const Dpi dpi = system_dpi();
  return Rect{dpi.units(r.left), dpi.units(r.top), dpi.units(r.right - r.left),
              dpi.units(r.bottom - r.top)};
}

}  // namespace mk::ui::win32
