#include "ui/win32/views.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "ui/win32/artwork.h"
#include "ui/win32/control_names.h"
#include "ui/win32/grid_view.h"
#include "ui/win32/paint.h"
#include "ui/win32/relay.h"
#include "ui/win32/text_fit.h"
#include "ui/win32/window_shot.h"

namespace mk::ui::win32 {
namespace {

constexpr const wchar_t* label_class = L"MerakonLabel";
constexpr const wchar_t* static_text_class = L"MerakonStaticText";
constexpr const wchar_t* image_class = L"MerakonImage";
constexpr const wchar_t* radio_group_class = L"MerakonRadioGroup";
constexpr const wchar_t* grid_class = L"MerakonGrid";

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

template <class T>
T& as(Control& c) {
  return static_cast<T&>(c);
}

bool style_has(HWND window, LONG_PTR flag) {
  return (GetWindowLongPtrW(window, GWL_STYLE) & flag) != 0;
}

// The model gives every control the button face and the standard font. The toolkit's controls
// take their form's colour and font instead until the program gives them their own (parent
// colour, parent font), and its edits, memos and grids show the window colour.
const Font& font_of(const Control& c) {
  static const Font standard{};
  return c.font() == standard ? c.form().font : c.font();
}

COLORREF color_of(const Control& c) {
  if (c.color() != colors::button_face) return to_colorref(c.color());
  switch (c.kind()) {
    case Control::Kind::edit:
    case Control::Kind::memo:
    case Control::Kind::grid: return GetSysColor(COLOR_WINDOW);
    case Control::Kind::button:
    case Control::Kind::progress_bar: return to_colorref(c.color());
    default: return to_colorref(c.form().color);
  }
}

TextLook text_look(const Control& c, HFONT font) {
  TextLook look;
  look.text = widen(c.text());
  look.font = font;
  look.color = to_colorref(font_of(c).color);
  look.enabled = c.enabled();
  return look;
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
  for (const wchar_t* name :
       {label_class, static_text_class, image_class, radio_group_class, grid_class}) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = custom_proc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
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
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  if (c.visible()) style |= WS_VISIBLE;
  if (!c.enabled()) style |= WS_DISABLED;
  DWORD ex = 0;
  const wchar_t* cls = label_class;
  std::wstring text = widen(c.text());
  bool native = true;
  switch (c.kind()) {
    case Control::Kind::label: native = false; break;
    case Control::Kind::static_text: cls = static_text_class; native = false; break;
    case Control::Kind::image:
      cls = image_class;
      text = widen(as<Image>(c).hint);
      native = false;
      break;
    case Control::Kind::radio_group:
      cls = radio_group_class;
      style |= WS_CLIPCHILDREN;
      native = false;
      break;
    case Control::Kind::grid:
      cls = grid_class;
      ex = WS_EX_CLIENTEDGE;
      native = false;
      break;
    case Control::Kind::edit:
      cls = L"EDIT";
      style |= ES_AUTOHSCROLL | ES_NOHIDESEL | WS_TABSTOP;
      ex = WS_EX_CLIENTEDGE;
      break;
    case Control::Kind::memo:
      cls = L"EDIT";
      style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_NOHIDESEL | WS_VSCROLL;
      ex = WS_EX_CLIENTEDGE;
      text = with_crlf(text);
      break;
    case Control::Kind::button:
      cls = L"BUTTON";
      style |= BS_OWNERDRAW | WS_TABSTOP;
      break;
    case Control::Kind::progress_bar: cls = PROGRESS_CLASSW; break;
  }
  const RECT b = fv.dpi.px(c.bounds());
  HWND window = CreateWindowExW(
      ex, cls, text.c_str(), style, b.left, b.top, b.right - b.left, b.bottom - b.top, fv.window,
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
  if (native) subclass(cv, window);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(cv)), FALSE);
  publish_text_rules(cv);
  switch (c.kind()) {
    case Control::Kind::label: auto_size_label(cv); break;
    case Control::Kind::edit: sync_edit_attributes(cv); break;
    case Control::Kind::progress_bar: sync_progress(cv); break;
    case Control::Kind::radio_group: rebuild_items(cv); break;
    case Control::Kind::grid: sync_grid_scroll_bars(window, as<Grid>(c)); break;
    default: break;
  }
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
  TextRules rules;
  rules.kind = c.kind();
  rules.font = font_of(c);
  rules.dpi = cv.form->dpi;
  switch (c.kind()) {
    case Control::Kind::label: {
      const auto& label = static_cast<const Label&>(c);
      rules.word_wrap = label.word_wrap;
      rules.auto_size = label.auto_size;
      rules.alignment = label.alignment;
      break;
    }
    case Control::Kind::static_text: rules.word_wrap = true; break;
    case Control::Kind::button:
      rules.glyph = static_cast<const Button&>(c).button_kind() != ButtonKind::custom;
      break;
    default: return;
  }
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
      // The progress bar's position and the radio group's choice: re-applied below.
      if (c.kind() != Control::Kind::progress_bar && c.kind() != Control::Kind::radio_group &&
          c.kind() != Control::Kind::grid)
        sync_bounds(cv);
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
  // Attributes that the model changes without saying what (plain fields), cheap to re-apply.
  if (c.kind() == Control::Kind::progress_bar) sync_progress(cv);
  if (c.kind() == Control::Kind::radio_group) sync_checks(cv);
  if (c.kind() == Control::Kind::edit) sync_edit_attributes(cv);
  // The current row, the scroll position, the cells and the size all change what is in view.
  if (c.kind() == Control::Kind::grid) {
    sync_grid_scroll_bars(cv.window, as<Grid>(c));
    InvalidateRect(cv.window, nullptr, FALSE);
  }
}

void Views::sync_text(ControlView& cv) {
  Control& c = *cv.control;
  std::wstring text = widen(c.text());
  switch (c.kind()) {
    case Control::Kind::edit:
    case Control::Kind::memo: {
      if (c.kind() == Control::Kind::memo) text = with_crlf(text);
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
    case Control::Kind::image: text = widen(as<Image>(c).hint); break;
    default: break;
  }
  if (window_text(cv.window) != text) SetWindowTextW(cv.window, text.c_str());
  if (c.kind() == Control::Kind::label) auto_size_label(cv);
  InvalidateRect(cv.window, nullptr, TRUE);
}

void Views::sync_bounds(ControlView& cv) {
  const RECT b = cv.form->dpi.px(cv.control->bounds());
  MoveWindow(cv.window, b.left, b.top, b.right - b.left, b.bottom - b.top, TRUE);
  if (cv.control->kind() == Control::Kind::label) auto_size_label(cv);
  if (cv.control->kind() == Control::Kind::radio_group) layout_items(cv);
}

void Views::sync_font(ControlView& cv) {
  publish_text_rules(cv);
  const auto font = reinterpret_cast<WPARAM>(font_for(cv));
  SendMessageW(cv.window, WM_SETFONT, font, TRUE);
  for (HWND item : cv.items) SendMessageW(item, WM_SETFONT, font, TRUE);
  if (cv.control->kind() == Control::Kind::label) auto_size_label(cv);
  if (cv.control->kind() == Control::Kind::radio_group) layout_items(cv);
  InvalidateRect(cv.window, nullptr, TRUE);
}

void Views::sync_edit_attributes(ControlView& cv) {
  const auto& edit = as<Edit>(*cv.control);
  const LONG_PTR style = GetWindowLongPtrW(cv.window, GWL_STYLE);
  const LONG_PTR wanted = edit.upper_case ? (style | ES_UPPERCASE) : (style & ~ES_UPPERCASE);
  if (wanted != style) SetWindowLongPtrW(cv.window, GWL_STYLE, wanted);
  SendMessageW(cv.window, EM_LIMITTEXT, edit.max_length > 0 ? edit.max_length : 0, 0);
}

void Views::sync_progress(ControlView& cv) {
  const auto& bar = as<ProgressBar>(*cv.control);
  SendMessageW(cv.window, PBM_SETRANGE32, static_cast<WPARAM>(bar.minimum), bar.maximum);
  SendMessageW(cv.window, PBM_SETPOS, static_cast<WPARAM>(bar.position()), 0);
}

void Views::rebuild_items(ControlView& cv) {
  for (HWND item : cv.items) {
    control_windows_.erase(item);
    DestroyWindow(item);
  }
  cv.items.clear();
  const auto& group = as<RadioGroup>(*cv.control);
  const auto font = reinterpret_cast<WPARAM>(font_for(cv));
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_RADIOBUTTON;
  if (!group.enabled()) style |= WS_DISABLED;
  for (std::size_t i = 0; i < group.items().size(); ++i) {
    HWND item = CreateWindowExW(0, L"BUTTON", widen(group.items()[i]).c_str(), style, 0, 0, 0, 0,
                                cv.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)),
                                instance_, nullptr);
    if (item == nullptr) throw std::runtime_error("cannot create an item of " + group.name());
    SetWindowLongPtrW(item, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&cv));
    subclass(cv, item);
    SendMessageW(item, WM_SETFONT, font, FALSE);
    cv.items.push_back(item);
    control_windows_[item] = &cv;
  }
  layout_items(cv);
  sync_checks(cv);
}

// The items share the room under the caption evenly, one column.
void Views::layout_items(ControlView& cv) {
  if (cv.items.empty()) return;
  const Dpi dpi = cv.form->dpi;
  RECT client;
  GetClientRect(cv.window, &client);
  HDC dc = GetDC(cv.window);
  const RECT inside = group_inside(dc, client, font_for(cv), dpi);
  ReleaseDC(cv.window, dc);
  const int count = static_cast<int>(cv.items.size());
  const int room = inside.bottom - inside.top - dpi.px(3);
  const int each = room > count ? room / count : 1;
  const int top = inside.top + dpi.px(1) + (room - each * count) / 2;
  const int left = dpi.px(8);
  for (int i = 0; i < count; ++i)
    MoveWindow(cv.items[static_cast<std::size_t>(i)], left, top + i * each,
               client.right - 2 * left, each, TRUE);
}

void Views::sync_checks(ControlView& cv) {
  const auto& group = as<RadioGroup>(*cv.control);
  if (cv.items.size() != group.items().size()) {
    rebuild_items(cv);
    return;
  }
  for (std::size_t i = 0; i < cv.items.size(); ++i) {
    const bool checked = static_cast<int>(i) == group.item_index();
    SendMessageW(cv.items[i], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// A label that sizes itself keeps its left edge (its right edge when right-aligned), as the
// toolkit's labels do; with word wrap only its height follows the text.
void Views::auto_size_label(ControlView& cv) {
  const auto& label = as<Label>(*cv.control);
  if (!label.auto_size) return;
  TextLook look = text_look(label, font_for(cv));
  look.word_wrap = label.word_wrap;
  HDC dc = GetDC(cv.window);
  const RECT b = cv.form->dpi.px(label.bounds());
  const int designed_width = b.right - b.left;
  const SIZE size = measure_text_block(dc, look, label.word_wrap ? designed_width : 0);
  ReleaseDC(cv.window, dc);
  const int width = label.word_wrap ? designed_width : size.cx;
  const int left = label.alignment == Alignment::right ? b.right - width : b.left;
  SetWindowPos(cv.window, nullptr, left, b.top, width, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(cv.window, nullptr, TRUE);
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
    const int index = as<RadioGroup>(*c).item_index();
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

void Views::move_choice(ControlView& cv, int step) {
  auto& group = as<RadioGroup>(*cv.control);
  const int count = static_cast<int>(group.items().size());
  if (count == 0) return;
  const int index = group.item_index();
  const int next = index < 0 ? 0 : std::clamp(index + step, 0, count - 1);
  if (next != index) group.choose(next);
  ControlView* again = find(group);
  if (again == nullptr) return;
  sync_checks(*again);
  const int chosen = group.item_index();
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < again->items.size())
    focus_window(again->items[static_cast<std::size_t>(chosen)]);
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
  const UINT code = HIWORD(wp);
  switch (cv->control->kind()) {
    case Control::Kind::button:
      if (code == BN_CLICKED || code == BN_DOUBLECLICKED) as<Button>(*cv->control).click();
      break;
    case Control::Kind::edit:
      if (code == EN_CHANGE) edit_changed(*cv);
      break;
    default: break;
  }
}

void Views::edit_changed(ControlView& cv) {
  if (cv.updating) return;
  auto& edit = as<Edit>(*cv.control);
  const std::string typed = narrow(window_text(cv.window));
  if (typed != edit.text()) edit.type(typed);
  // The model may have cut or upper-cased what was typed.
  if (ControlView* again = find(edit)) sync_text(*again);
}

void Views::group_command(ControlView& cv, WPARAM wp) {
  const UINT code = HIWORD(wp);
  if (focusing_ || (code != BN_CLICKED && code != BN_DOUBLECLICKED)) return;
  auto& group = as<RadioGroup>(*cv.control);
  group.choose(static_cast<int>(LOWORD(wp)) - 1);
  if (ControlView* again = find(group)) sync_checks(*again);
}

void Views::draw_item(FormView& fv, const DRAWITEMSTRUCT& dis) {
  ControlView* cv = control_window(dis.hwndItem);
  if (cv == nullptr || cv->form != &fv || cv->control->kind() != Control::Kind::button) return;
  paint_button(*cv, dis.hDC, dis.rcItem, (dis.itemState & ODS_SELECTED) != 0,
               (dis.itemState & ODS_FOCUS) != 0);
}

void Views::paint_button(ControlView& cv, HDC dc, const RECT& r, bool pressed, bool focused) {
  const auto& button = as<Button>(*cv.control);
  // The default button wears the black frame unless another button has the focus.
  ControlView* focus = control_window(GetFocus());
  const bool focus_on_button = focus != nullptr && focus->form == cv.form &&
                               focus->control->kind() == Control::Kind::button;
  ButtonLook look;
  look.caption = widen(button.text());
  look.kind = button.button_kind();
  look.font = font_for(cv);
  look.dpi = cv.form->dpi;
  look.face = color_of(button);
  look.text = to_colorref(font_of(button).color);
  look.enabled = IsWindowEnabled(cv.window) != FALSE;
  look.pressed = pressed;
  look.focused = focused;
  look.framed = look.focused || (button.is_default && !focus_on_button);
  HDC memory = CreateCompatibleDC(dc);
  OwnedObject bitmap(CreateCompatibleBitmap(dc, r.right - r.left, r.bottom - r.top));
  {
    Selected b1(memory, bitmap.get());
    const RECT local{0, 0, r.right - r.left, r.bottom - r.top};
    draw_button(memory, local, look);
    BitBlt(dc, r.left, r.top, local.right, local.bottom, memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
}

LRESULT Views::custom_message(ControlView& cv, HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  const bool group = cv.control->kind() == Control::Kind::radio_group;
  if (cv.control->kind() == Control::Kind::grid) {
    // The model may close the form here: nothing of cv is used afterwards.
    LRESULT result = 0;
    if (grid_input(as<Grid>(*cv.control), window, msg, wp, lp, cv.form->dpi, cv.wheel_rest,
                   result))
      return result;
  }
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
    case WM_COMMAND:
      if (group) group_command(cv, wp);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (group) return control_colors(*cv.control, reinterpret_cast<HDC>(wp));
      break;
    case WM_KEYDOWN:
      if (group && (wp == VK_UP || wp == VK_LEFT)) move_choice(cv, -1);
      if (group && (wp == VK_DOWN || wp == VK_RIGHT)) move_choice(cv, 1);
      return 0;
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
      // As the toolkit's edits do: entering by keyboard or program selects the whole text.
      if (cv.control->kind() == Control::Kind::edit && GetKeyState(VK_LBUTTON) >= 0)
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
    case WM_PRINTCLIENT:
      // A picture of the window (window_shot.h): a button paints itself as it is on the screen.
      if (window != cv.window || cv.control->kind() != Control::Kind::button) return 0;
      handled = true;
      {
        RECT client;
        GetClientRect(window, &client);
        paint_button(cv, reinterpret_cast<HDC>(wp), client,
                     (SendMessageW(window, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0,
                     GetFocus() == window);
      }
      return 0;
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
  Control& c = *cv.control;
  const COLORREF form_color = to_colorref(cv.form->form->color);
  const Dpi dpi = cv.form->dpi;
  HFONT font = font_for(cv);
  switch (c.kind()) {
    case Control::Kind::label: {
      const auto& label = as<Label>(c);
      TextLook look = text_look(label, font);
      look.word_wrap = label.word_wrap;
      look.alignment = label.alignment;
      look.layout = label.layout;
      draw_text_block(dc, client, look, label.transparent ? form_color : color_of(c));
      break;
    }
    case Control::Kind::static_text: {
      TextLook look = text_look(c, font);
      look.text = with_crlf(look.text);
      look.word_wrap = true;
      draw_text_block(dc, client, look, color_of(c));
      break;
    }
    case Control::Kind::image: {
      const auto& image = as<Image>(c);
      FillRect(dc, &client, gdi_.brush(form_color));
      // The picture's natural size is in units, like every size of the model.
      const SIZE natural = picture_size(image.picture);
      RECT target{0, 0, dpi.px(natural.cx), dpi.px(natural.cy)};
      if (image.stretch) {
        target = client;
      } else if (image.proportional) {
        const double scale = std::min(static_cast<double>(client.right) / natural.cx,
                                      static_cast<double>(client.bottom) / natural.cy);
        target.right = static_cast<LONG>(natural.cx * scale);
        target.bottom = static_cast<LONG>(natural.cy * scale);
      }
      draw_picture(dc, target, image.picture);
      break;
    }
    case Control::Kind::radio_group: {
      draw_group_frame(dc, client, widen(c.text()), font, color_of(c),
                       to_colorref(font_of(c).color), c.enabled(), dpi);
      // Around the items, under the caption: the rectangle never crosses the caption's text.
      if (GetFocus() == cv.window) {
        const RECT focus = group_inside(dc, client, font, dpi);
        DrawFocusRect(dc, &focus);
      }
      break;
    }
    case Control::Kind::grid:
      paint_grid(as<Grid>(c), dc, client, gdi_, dpi, GetFocus() == cv.window);
      break;
    default:
      FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      break;
  }
}

}  // namespace mk::ui::win32
