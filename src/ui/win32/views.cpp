#include "ui/win32/views.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "ui/win32/control_kinds.h"
#include "ui/win32/control_names.h"
#include "ui/win32/relay.h"
#include "ui/win32/text_fit.h"
#include "ui/win32/window_shot.h"

namespace mk::ui::win32 {
namespace {

FormView* form_view(HWND window) {
  return reinterpret_cast<FormView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

ControlView* control_view(HWND window) {
  return reinterpret_cast<ControlView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK form_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  FormView* fv = form_view(window);
  if (fv == nullptr) return DefWindowProcW(window, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    clear_control_name(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return DefWindowProcW(window, msg, wp, lp);
  }
  return guarded(0, [&] { return fv->views->form_message(*fv, window, msg, wp, lp); });
}

LRESULT CALLBACK custom_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  ControlView* cv = control_view(window);
  if (cv == nullptr) return DefWindowProcW(window, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    clear_control_name(window);
    clear_text_rules(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return DefWindowProcW(window, msg, wp, lp);
  }
  return guarded(0, [&] { return cv->form->views->custom_message(*cv, window, msg, wp, lp); });
}

// The procedure put in front of the system's own for edits, buttons and progress bars.
LRESULT CALLBACK native_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  ControlView* cv = control_view(window);
  if (cv == nullptr) return DefWindowProcW(window, msg, wp, lp);
  const WNDPROC original = cv->native_proc;
  if (msg == WM_NCDESTROY) {
    if (window == cv->window) {
      clear_control_name(window);
      clear_text_rules(window);
    }
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return CallWindowProcW(original, window, msg, wp, lp);
  }
  bool handled = false;
  const LRESULT result = guarded(0, [&] {
    return cv->form->views->native_message(*cv, window, msg, wp, lp, handled);
  });
  if (handled) return result;
  return CallWindowProcW(original, window, msg, wp, lp);
}

// Paints through a memory bitmap so that labels updated during long work do not flicker.
template <class Draw>
void paint_buffered(HWND window, Draw&& draw) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  struct End {
    HWND w;
    PAINTSTRUCT* ps;
    ~End() { EndPaint(w, ps); }
  } end{window, &ps};
  RECT client;
  GetClientRect(window, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  // A drawing that throws (the program's end from an owner-drawn grid) still frees the DC.
  struct MemoryDc {
    HDC dc;
    ~MemoryDc() { DeleteDC(dc); }
  } memory{CreateCompatibleDC(dc)};
  OwnedObject bitmap(CreateCompatibleBitmap(dc, client.right, client.bottom));
  Selected b1(memory.dc, bitmap.get());
  draw(memory.dc, client);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory.dc, 0, 0, SRCCOPY);
}

DWORD form_style(const Form& f) {
  DWORD style = WS_CLIPCHILDREN;
  switch (f.border_style) {
    case BorderStyle::single: style |= WS_OVERLAPPED | WS_CAPTION; break;
    case BorderStyle::sizeable:
      style |= WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      break;
    case BorderStyle::none: style |= WS_POPUP; break;
  }
  if (f.system_menu && f.border_style != BorderStyle::none) {
    style |= WS_SYSMENU;
    if (f.minimize_box) style |= WS_MINIMIZEBOX;
    if (f.maximize_box) style |= WS_MAXIMIZEBOX;
  }
  return style;
}

// The window's outer size: the program's own when it set one, else the client area's with the
// frame, at the window's DPI.
SIZE outer_size(const Form& f, HWND window, Dpi dpi) {
  const RECT r = outer_rect(RECT{0, 0, dpi.px(f.client_width), dpi.px(f.client_height)},
                            form_style(f),
                            static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
  return SIZE{f.outer_width > 0 ? dpi.px(f.outer_width) : r.right - r.left,
              f.outer_height > 0 ? dpi.px(f.outer_height) : r.bottom - r.top};
}

bool style_has(HWND window, LONG_PTR flag) {
  return (GetWindowLongPtrW(window, GWL_STYLE) & flag) != 0;
}

}  // namespace

Views::Views(HINSTANCE instance) : instance_(instance) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  register_custom_classes();
}

Views::~Views() {
  while (!forms_.empty()) destroy(*forms_.begin()->second->form);
}

void Views::register_custom_classes() {
  for (int k = 0; k < control_kind_count; ++k) {
    const ControlKind& kind = control_kind(static_cast<Control::Kind>(k));
    if (kind.native) continue;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = custom_proc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kind.window_class;
    RegisterClassExW(&wc);  // already registered by an earlier backend: fine
  }
}

std::wstring Views::form_class(const Form& f) {
  std::wstring name = widen(f.class_name());
  if (std::find(registered_forms_.begin(), registered_forms_.end(), name) !=
      registered_forms_.end())
    return name;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = form_proc;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  if (wc.hIcon == nullptr) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name.c_str();
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the window class " + f.class_name());
  registered_forms_.push_back(name);
  return name;
}

// ---- creation and destruction ----------------------------------------------------------------

FormView& Views::create(Form& f, HWND owner) {
  auto fv = std::make_unique<FormView>();
  fv->form = &f;
  fv->views = this;
  const std::wstring cls = form_class(f);
  HWND window = CreateWindowExW(0, cls.c_str(), widen(f.caption()).c_str(), form_style(f),
                                CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr,
                                instance_, fv.get());
  if (window == nullptr)
    throw std::runtime_error("cannot create the window of " + f.class_name());
  fv->window = window;
  fv->dpi = window_dpi(window);
  FormView& view = *fv;
  forms_[&f] = std::move(fv);
  windows_[window] = &view;
  try {
    set_control_name(window, widen(f.class_name()));
    int index = 0;
    for (Control* c : f.controls()) {
      auto cv = std::make_unique<ControlView>();
      cv->control = c;
      cv->form = &view;
      controls_[c] = cv.get();
      ControlView& ref = *cv;
      view.controls.push_back(std::move(cv));
      create_control_window(view, ref, index++);
    }
    apply_geometry(view);
    ShowWindow(window, f.window_state == WindowState::maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    UpdateWindow(window);
    start_timers(view);
  } catch (...) {
    destroy(f);
    throw;
  }
  return view;
}

HWND Views::create_control_window(FormView& fv, ControlView& cv, int index) {
  Control& c = *cv.control;
  const ControlKind& kind = control_kind(c.kind());
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | kind.style;
  if (c.visible()) style |= WS_VISIBLE;
  if (!c.enabled()) style |= WS_DISABLED;
  const RECT b = fv.dpi.px(c.bounds());
  HWND window = CreateWindowExW(
      kind.ex_style, kind.window_class, kind.shown_text(c).c_str(), style, b.left, b.top,
      b.right - b.left, b.bottom - b.top, fv.window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id_base + index)), instance_, nullptr);
  if (window == nullptr)
    throw std::runtime_error("cannot create the control " + c.name() + " of " +
                             fv.form->class_name());
  cv.window = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&cv));
  control_windows_[window] = &cv;
  set_control_name(window, widen(c.name()));
  SetPropW(window, kind_property,
           reinterpret_cast<HANDLE>(static_cast<INT_PTR>(static_cast<int>(c.kind()) + 1)));
  if (kind.native) subclass(cv, window);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(cv)), FALSE);
  publish_text_rules(cv);
  // The new window is brought in step with the model as after any change.
  arrange(cv);
  refresh(cv);
  return window;
}

void Views::subclass(ControlView& cv, HWND window) {
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(native_proc)));
  // All windows of one view share a class (the radio group's buttons are all BUTTONs).
  if (cv.native_proc == nullptr) cv.native_proc = previous;
}

void Views::destroy(Form& f) {
  auto it = forms_.find(&f);
  if (it == forms_.end()) return;
  std::unique_ptr<FormView> fv = std::move(it->second);
  forms_.erase(it);
  windows_.erase(fv->window);
  for (auto& cv : fv->controls) {
    controls_.erase(cv->control);
    control_windows_.erase(cv->window);
    for (HWND item : cv->items) control_windows_.erase(item);
  }
  for (std::size_t i = 0; i < f.timers().size(); ++i) KillTimer(fv->window, i + 1);
  // The views stay alive until the windows are gone: their procedures still run meanwhile.
  DestroyWindow(fv->window);
}

// ---- lookups ---------------------------------------------------------------------------------

FormView* Views::find(const Form& f) const {
  auto it = forms_.find(&f);
  return it == forms_.end() ? nullptr : it->second.get();
}

ControlView* Views::find(const Control& c) const {
  auto it = controls_.find(&c);
  return it == controls_.end() ? nullptr : it->second;
}

ControlView* Views::control_window(HWND window) const {
  auto it = control_windows_.find(window);
  return it == control_windows_.end() ? nullptr : it->second;
}

Form* Views::form_of(HWND window) const {
  if (window == nullptr) return nullptr;
  auto it = windows_.find(GetAncestor(window, GA_ROOT));
  return it == windows_.end() ? nullptr : it->second->form;
}

HFONT Views::font_for(const ControlView& cv) {
  return gdi_.font(font_of(*cv.control), cv.form->dpi);
}

// How a label, static text or button lays out its text, for the fit check (text_fit.h).
void Views::publish_text_rules(ControlView& cv) {
  const Control& c = *cv.control;
  const ControlKind& kind = control_kind(c.kind());
  if (kind.text_rules == nullptr) return;
  TextRules rules;
  rules.kind = c.kind();
  rules.font = font_of(c);
  rules.dpi = cv.form->dpi;
  kind.text_rules(c, rules);
  win32::publish_text_rules(cv.window, rules);
}

// ---- model -> window -------------------------------------------------------------------------

void Views::apply_style(FormView& fv) {
  const auto wanted = static_cast<LONG_PTR>(form_style(*fv.form));
  const LONG_PTR kept = GetWindowLongPtrW(fv.window, GWL_STYLE) &
                        (WS_VISIBLE | WS_DISABLED | WS_MAXIMIZE | WS_MINIMIZE);
  if ((GetWindowLongPtrW(fv.window, GWL_STYLE) & ~kept) == wanted) return;
  SetWindowLongPtrW(fv.window, GWL_STYLE, wanted | kept);
  SetWindowPos(fv.window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Views::apply_geometry(FormView& fv) {
  const Form& f = *fv.form;
  HWND window = fv.window;
  const SIZE size = outer_size(f, window, fv.dpi);
  const int width = size.cx;
  const int height = size.cy;
  int x = fv.dpi.px(f.left);
  int y = fv.dpi.px(f.top);
  if (f.position == Position::screen_center) {
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  const bool maximized = f.window_state == WindowState::maximized;
  const bool visible = IsWindowVisible(window) != FALSE;
  if (IsZoomed(window)) {
    if (maximized) return;
    ShowWindow(window, SW_RESTORE);
  }
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (maximized && visible) ShowWindow(window, SW_MAXIMIZE);
}

void Views::dpi_changed(FormView& fv, Dpi dpi, const RECT& suggested) {
  if (dpi == fv.dpi) return;
  fv.dpi = dpi;
  for (auto& cv : fv.controls) {
    sync_font(*cv);
    sync_bounds(*cv);
  }
  // The size the client area has at the new DPI, where the system proposes to put the window.
  if (!IsZoomed(fv.window) && !IsIconic(fv.window)) {
    const SIZE size = outer_size(*fv.form, fv.window, dpi);
    SetWindowPos(fv.window, nullptr, suggested.left, suggested.top, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RedrawWindow(fv.window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void Views::sync_form(FormView& fv, Change what) {
  switch (what) {
    case Change::caption:
    case Change::text: SetWindowTextW(fv.window, widen(fv.form->caption()).c_str()); break;
    case Change::font:
      for (auto& cv : fv.controls) sync_font(*cv);
      RedrawWindow(fv.window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
      break;
    case Change::color:
      RedrawWindow(fv.window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
      break;
    case Change::focus: sync_focus(fv); break;
    default:
      apply_style(fv);
      apply_geometry(fv);
      break;
  }
}

void Views::sync_control(ControlView& cv, Change what) {
  Control& c = *cv.control;
  const ControlKind& kind = control_kind(c.kind());
  switch (what) {
    case Change::text:
    case Change::caption: sync_text(cv); break;
    case Change::visible:
      ShowWindow(cv.window, c.visible() ? SW_SHOWNA : SW_HIDE);
      keep_focus_in_form(*cv.form);
      break;
    case Change::enabled:
      EnableWindow(cv.window, c.enabled());
      for (HWND item : cv.items) EnableWindow(item, c.enabled());
      InvalidateRect(cv.window, nullptr, TRUE);
      keep_focus_in_form(*cv.form);
      break;
    case Change::bounds:
    case Change::size: sync_bounds(cv); break;
    case Change::position:
      // A position of the control's own is re-applied below.
      if (!kind.has_position) sync_bounds(cv);
      break;
    case Change::font: sync_font(cv); break;
    case Change::items: rebuild_items(cv); break;
    case Change::focus: sync_focus(*cv.form); break;
    case Change::color:
    case Change::cells:
      InvalidateRect(cv.window, nullptr, TRUE);
      for (HWND item : cv.items) InvalidateRect(item, nullptr, TRUE);
      break;
  }
  refresh(cv);
}

void Views::sync_text(ControlView& cv) {
  const ControlKind& kind = control_kind(cv.control->kind());
  const std::wstring text = kind.shown_text(*cv.control);
  if (kind.user_text) {
    if (window_text(cv.window) == text) return;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(cv.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    cv.updating = true;
    SetWindowTextW(cv.window, text.c_str());
    cv.updating = false;
    SendMessageW(cv.window, EM_SETSEL, start, end);
    return;
  }
  if (window_text(cv.window) != text) SetWindowTextW(cv.window, text.c_str());
  if (kind.sized_by_text) arrange(cv);
  InvalidateRect(cv.window, nullptr, TRUE);
}

void Views::sync_bounds(ControlView& cv) {
  const RECT b = cv.form->dpi.px(cv.control->bounds());
  MoveWindow(cv.window, b.left, b.top, b.right - b.left, b.bottom - b.top, TRUE);
  arrange(cv);
}

void Views::sync_font(ControlView& cv) {
  publish_text_rules(cv);
  const auto font = reinterpret_cast<WPARAM>(font_for(cv));
  SendMessageW(cv.window, WM_SETFONT, font, TRUE);
  for (HWND item : cv.items) SendMessageW(item, WM_SETFONT, font, TRUE);
  arrange(cv);
  InvalidateRect(cv.window, nullptr, TRUE);
}

void Views::arrange(ControlView& cv) {
  const ControlKind& kind = control_kind(cv.control->kind());
  if (kind.arrange != nullptr) (this->*kind.arrange)(cv);
}

void Views::refresh(ControlView& cv) {
  const ControlKind& kind = control_kind(cv.control->kind());
  if (kind.refresh != nullptr) (this->*kind.refresh)(cv);
}

void Views::invalidate_buttons(FormView& fv) {
  for (auto& cv : fv.controls)
    if (cv->control->kind() == Control::Kind::button) InvalidateRect(cv->window, nullptr, FALSE);
}

// ---- timers and cursor -----------------------------------------------------------------------

void Views::start_timers(FormView& fv) {
  for (std::size_t i = 0; i < fv.form->timers().size(); ++i)
    if (fv.form->timers()[i]->enabled()) start_timer(fv, i);
}

void Views::start_timer(FormView& fv, std::size_t index) {
  Timer& t = *fv.form->timers()[index];
  if (t.interval <= 0) {
    KillTimer(fv.window, index + 1);
    return;
  }
  SetTimer(fv.window, index + 1, static_cast<UINT>(t.interval), nullptr);
  t.started_at = GetTickCount();
}

void Views::sync_timer(Timer& t) {
  FormView* fv = find(t.form());
  if (fv == nullptr) return;
  const auto& timers = fv->form->timers();
  const auto it = std::find(timers.begin(), timers.end(), &t);
  if (it == timers.end()) return;
  const auto index = static_cast<std::size_t>(it - timers.begin());
  if (t.enabled()) start_timer(*fv, index);
  else KillTimer(fv->window, index + 1);
}

void Views::set_cursor(Cursor c) {
  cursor_ = c;
  if (c != Cursor::standard) {
    SetCursor(LoadCursorW(nullptr, c == Cursor::hourglass ? IDC_WAIT : IDC_ARROW));
    return;
  }
  // Lets the window under the mouse choose its own cursor again (an edit's I-beam).
  POINT p;
  if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
}

// The application-wide cursor wins over the controls' own: the hourglass everywhere in the
// program's windows, the arrow over their client areas (the frame keeps its sizing cursors).
bool Views::set_forced_cursor(LPARAM hit_test) {
  if (cursor_ == Cursor::standard) return false;
  if (cursor_ == Cursor::arrow && LOWORD(hit_test) != HTCLIENT) return false;
  SetCursor(LoadCursorW(nullptr, cursor_ == Cursor::hourglass ? IDC_WAIT : IDC_ARROW));
  return true;
}

// ---- focus -----------------------------------------------------------------------------------

HWND Views::focus_target(FormView& fv) {
  Control* c = fv.form->active_control();
  ControlView* cv = c != nullptr ? find(*c) : nullptr;
  if (cv == nullptr) return fv.window;
  HWND target = cv->window;
  if (c->kind() == Control::Kind::radio_group) {
    // The chosen item takes the focus; with none chosen the group itself does, because a radio
    // button that gets the focus from the keyboard clicks itself.
    const int index = static_cast<const RadioGroup&>(*c).item_index();
    if (index >= 0 && static_cast<std::size_t>(index) < cv->items.size())
      target = cv->items[static_cast<std::size_t>(index)];
  }
  if (!style_has(cv->window, WS_VISIBLE) || !c->enabled()) return fv.window;
  return target;
}

void Views::focus_window(HWND window) {
  struct Flag {
    bool& f;
    ~Flag() { f = false; }
  } flag{focusing_};
  focusing_ = true;
  SetFocus(window);
}

void Views::sync_focus(FormView& fv) {
  if (GetActiveWindow() != fv.window) return;
  HWND target = focus_target(fv);
  if (GetFocus() != target) focus_window(target);
}

// A window that is disabled or hidden while it has the focus leaves the thread without any: the
// form's window then takes it, so that keys still reach the model; once the model's active
// control can take the focus again, it gets it back.
void Views::keep_focus_in_form(FormView& fv) {
  HWND focus = GetFocus();
  if (focus != nullptr && focus != fv.window && IsWindowVisible(focus) && IsWindowEnabled(focus))
    return;
  sync_focus(fv);
}

void Views::child_got_focus(ControlView& cv) {
  invalidate_buttons(*cv.form);
  if (focusing_ || !cv.control->focusable()) return;
  Form& f = *cv.form->form;
  if (f.active_control() != cv.control) f.set_active_control(cv.control);
}

// ---- window -> model -------------------------------------------------------------------------

LRESULT Views::form_message(FormView& fv, HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wp), &client, gdi_.brush(to_colorref(fv.form->color)));
      return 1;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (ControlView* cv = control_window(reinterpret_cast<HWND>(lp)))
        return control_colors(*cv->control, reinterpret_cast<HDC>(wp));
      break;
    case WM_DRAWITEM:
      draw_item(fv, *reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case WM_COMMAND:
      // The model may close and destroy the form here: nothing of fv is used afterwards.
      if (lp != 0) command(fv, wp, reinterpret_cast<HWND>(lp));
      return 0;
    case WM_TIMER: {
      const auto& timers = fv.form->timers();
      if (wp == 0 || wp > timers.size() || !timers[wp - 1]->enabled()) {
        KillTimer(window, wp);
        return 0;
      }
      timers[wp - 1]->tick();
      return 0;
    }
    case WM_CLOSE:
      fv.form->close_box();
      return 0;
    case WM_DPICHANGED:
      dpi_changed(fv, Dpi{LOWORD(wp)}, *reinterpret_cast<const RECT*>(lp));
      return 0;
    case WM_SETFOCUS: {
      HWND target = focus_target(fv);
      if (target != window) focus_window(target);
      return 0;
    }
    case WM_SETCURSOR:
      if (set_forced_cursor(lp)) return TRUE;
      break;
    default: break;
  }
  if (msg == render_message() && msg != 0) return answer_render_request(window, wp, lp);
  return DefWindowProcW(window, msg, wp, lp);
}

LRESULT Views::control_colors(const Control& c, HDC dc) {
  const COLORREF back = color_of(c);
  SetTextColor(dc, to_colorref(font_of(c).color));
  SetBkColor(dc, back);
  return reinterpret_cast<LRESULT>(gdi_.brush(back));
}

void Views::command(FormView& fv, WPARAM wp, HWND child) {
  ControlView* cv = control_window(child);
  if (cv == nullptr || cv->form != &fv || cv->window != child) return;
  const ControlKind& kind = control_kind(cv->control->kind());
  if (kind.command != nullptr) (this->*kind.command)(*cv, wp);
}

void Views::draw_item(FormView& fv, const DRAWITEMSTRUCT& dis) {
  ControlView* cv = control_window(dis.hwndItem);
  if (cv == nullptr || cv->form != &fv) return;
  const ControlKind& kind = control_kind(cv->control->kind());
  if (kind.draw == nullptr) return;
  (this->*kind.draw)(*cv, dis.hDC, dis.rcItem, (dis.itemState & ODS_SELECTED) != 0,
                     (dis.itemState & ODS_FOCUS) != 0);
}

LRESULT Views::custom_message(ControlView& cv, HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  const ControlKind& kind = control_kind(cv.control->kind());
  LRESULT result = 0;
  if (kind.input != nullptr && (this->*kind.input)(cv, window, msg, wp, lp, result)) return result;
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      paint_buffered(window, [&](HDC dc, const RECT& client) { paint_custom(cv, dc, client); });
      return 0;
    case WM_PRINTCLIENT: {
      RECT client;
      GetClientRect(window, &client);
      paint_custom(cv, reinterpret_cast<HDC>(wp), client);
      return 0;
    }
    case WM_SETFOCUS:
      child_got_focus(cv);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, FALSE);
      invalidate_buttons(*cv.form);
      return 0;
    case WM_SETCURSOR:
      if (set_forced_cursor(lp)) return TRUE;
      break;
    case WM_COMMAND:  // from an item
      if (kind.command != nullptr) (this->*kind.command)(cv, wp);
      return 0;
    case WM_KEYDOWN: return 0;
    default: break;
  }
  return DefWindowProcW(window, msg, wp, lp);
}

LRESULT Views::native_message(ControlView& cv, HWND window, UINT msg, WPARAM wp, LPARAM lp,
                              bool& handled) {
  switch (msg) {
    case WM_SETFOCUS: {
      handled = true;
      const LRESULT result = CallWindowProcW(cv.native_proc, window, msg, wp, lp);
      if (control_kind(cv.control->kind()).selects_on_entry && GetKeyState(VK_LBUTTON) >= 0)
        SendMessageW(window, EM_SETSEL, 0, -1);
      child_got_focus(cv);
      return result;
    }
    case WM_KILLFOCUS: {
      handled = true;
      const LRESULT result = CallWindowProcW(cv.native_proc, window, msg, wp, lp);
      invalidate_buttons(*cv.form);
      return result;
    }
    case WM_SETCURSOR:
      handled = set_forced_cursor(lp);
      return TRUE;
    case WM_PRINTCLIENT: {
      // A picture of the window (window_shot.h): an owner-drawn control paints itself as it is
      // on the screen.
      const ControlKind& kind = control_kind(cv.control->kind());
      if (window != cv.window || kind.draw == nullptr) return 0;
      handled = true;
      RECT client;
      GetClientRect(window, &client);
      (this->*kind.draw)(cv, reinterpret_cast<HDC>(wp), client,
                         (SendMessageW(window, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0,
                         GetFocus() == window);
      return 0;
    }
    case WM_KEYDOWN:
      if (window == cv.window) return 0;
      // A radio item: the arrows move the choice (no dialog manager does it for us).
      if (wp == VK_UP || wp == VK_LEFT || wp == VK_DOWN || wp == VK_RIGHT) {
        handled = true;
        move_choice(cv, (wp == VK_UP || wp == VK_LEFT) ? -1 : 1);
      }
      return 0;
    default: return 0;
  }
}

void Views::paint_custom(ControlView& cv, HDC dc, const RECT& client) {
  const ControlKind& kind = control_kind(cv.control->kind());
  if (kind.paint != nullptr) (this->*kind.paint)(cv, dc, client);
  else FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

}  // namespace mk::ui::win32
