// The windows behind the model: one top-level window per shown form, one child window per
// control, kept in step with the model (model -> window) and feeding mouse, focus, close-box
// and timer input back into it (window -> model). Keys are routed by the backend's message loop,
// not here. Internal to the Win32 backend.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/win32/dpi.h"
#include "ui/win32/gdi.h"

namespace mk::ui::win32 {

class Views;
struct FormView;
struct ControlKind;

struct ControlView {
  Control* control = nullptr;
  FormView* form = nullptr;
  HWND window = nullptr;
  std::vector<HWND> items;         // a radio group's buttons
  WNDPROC native_proc = nullptr;   // the class's own procedure of a subclassed system control
  bool updating = false;           // the backend is setting the text: not the user's typing
  int wheel_rest = 0;              // a grid's part of a wheel turn short of a notch
};

struct FormView {
  Form* form = nullptr;
  Views* views = nullptr;
  HWND window = nullptr;
  Dpi dpi;  // the DPI the window is shown at
  std::vector<std::unique_ptr<ControlView>> controls;
};

class Views {
 public:
  explicit Views(HINSTANCE instance);
  ~Views();
  Views(const Views&) = delete;
  Views& operator=(const Views&) = delete;

  // Creates the form's window with all its controls and shows it.
  FormView& create(Form& f, HWND owner);
  void destroy(Form& f);

  FormView* find(const Form& f) const;
  ControlView* find(const Control& c) const;
  // The form whose window holds `window` (the window itself or one of its descendants).
  Form* form_of(HWND window) const;

  void sync_form(FormView& fv, Change what);
  void sync_control(ControlView& cv, Change what);
  // Moves the native focus to the model's active control when the form's window is active.
  void sync_focus(FormView& fv);
  void sync_timer(Timer& t);

  void set_cursor(Cursor c);
  Cursor cursor() const { return cursor_; }

  // The window procedures' bodies.
  LRESULT form_message(FormView& fv, HWND window, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT custom_message(ControlView& cv, HWND window, UINT msg, WPARAM wp, LPARAM lp);
  // Our part of a system control's message; sets `handled` (and the result) when it has passed
  // the message on itself or when the system control must not see it.
  LRESULT native_message(ControlView& cv, HWND window, UINT msg, WPARAM wp, LPARAM lp,
                         bool& handled);

 private:
  void register_custom_classes();
  std::wstring form_class(const Form& f);
  HWND create_control_window(FormView& fv, ControlView& cv, int index);
  void subclass(ControlView& cv, HWND window);
  void start_timers(FormView& fv);
  void start_timer(FormView& fv, std::size_t index);
  ControlView* control_window(HWND window) const;

  void apply_style(FormView& fv);
  void apply_geometry(FormView& fv);
  // The window has moved to a screen of another DPI: every place, size and font again.
  void dpi_changed(FormView& fv, Dpi dpi, const RECT& suggested);
  HFONT font_for(const ControlView& cv);
  void publish_text_rules(ControlView& cv);
  void sync_text(ControlView& cv);
  void sync_bounds(ControlView& cv);
  void sync_font(ControlView& cv);
  // The kind's own steps after a change (control_kinds.h: arrange, refresh).
  void arrange(ControlView& cv);
  void refresh(ControlView& cv);
  void invalidate_buttons(FormView& fv);

  HWND focus_target(FormView& fv);
  void focus_window(HWND window);
  void child_got_focus(ControlView& cv);
  void keep_focus_in_form(FormView& fv);
  bool set_forced_cursor(LPARAM hit_test);

  void paint_custom(ControlView& cv, HDC dc, const RECT& client);
  void draw_item(FormView& fv, const DRAWITEMSTRUCT& dis);
  LRESULT control_colors(const Control& c, HDC dc);
  void command(FormView& fv, WPARAM wp, HWND child);

  // The steps of one kind of control each (control_kinds.cpp), named in its table.
  friend const ControlKind& control_kind(Control::Kind kind);
  void auto_size_label(ControlView& cv);
  void paint_label(ControlView& cv, HDC dc, const RECT& client);
  void paint_static_text(ControlView& cv, HDC dc, const RECT& client);
  void sync_edit_attributes(ControlView& cv);
  void edit_command(ControlView& cv, WPARAM wp);
  void button_command(ControlView& cv, WPARAM wp);
  void paint_button(ControlView& cv, HDC dc, const RECT& r, bool pressed, bool focused);
  void rebuild_items(ControlView& cv);
  void layout_items(ControlView& cv);
  void sync_checks(ControlView& cv);
  void move_choice(ControlView& cv, int step);
  void group_command(ControlView& cv, WPARAM wp);
  bool group_input(ControlView& cv, HWND window, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void paint_group(ControlView& cv, HDC dc, const RECT& client);
  void sync_progress(ControlView& cv);
  void paint_image(ControlView& cv, HDC dc, const RECT& client);
  void refresh_grid(ControlView& cv);
  void paint_grid_view(ControlView& cv, HDC dc, const RECT& client);
  bool grid_message(ControlView& cv, HWND window, UINT msg, WPARAM wp, LPARAM lp,
                    LRESULT& result);

  HINSTANCE instance_;
  GdiCache gdi_;
  Cursor cursor_ = Cursor::standard;
  bool focusing_ = false;  // a SetFocus of ours: not the user's choice
  std::vector<std::wstring> registered_forms_;
  std::map<const Form*, std::unique_ptr<FormView>> forms_;
  std::map<const Control*, ControlView*> controls_;
  std::map<HWND, FormView*> windows_;
  std::map<HWND, ControlView*> control_windows_;
};

}  // namespace mk::ui::win32
