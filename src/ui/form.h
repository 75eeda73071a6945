// The form model: a small retained model of windows and controls that every window of the system
// is written against. The model owns the semantics (keys, focus, default and cancel buttons,
// modal runs, activation, timers) so that every backend behaves alike; a backend (backend.h)
// only renders the model and feeds user input into it through the entry points marked "input"
// below. The look of things is in look.h, the string grid in grid.h.
//
// Texts are code page 1252 bytes. Sizes are pixels. Colours are 0x00BBGGRR values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/look.h"

namespace mk::ui {

// Virtual key codes, with the values Windows gives them.
enum Key : int {
  key_none = 0, key_back = 8, key_tab = 9, key_enter = 13, key_escape = 27, key_page_up = 33,
  key_page_down = 34, key_end = 35, key_home = 36, key_left = 37, key_up = 38, key_right = 39,
  key_down = 40, key_f1 = 112,
};

// The modifier keys held with a key (Shift+Tab moves the focus backwards).
namespace modifier {
inline constexpr unsigned shift = 1;
inline constexpr unsigned alt = 2;
inline constexpr unsigned ctrl = 4;
}  // namespace modifier

enum class ModalResult : int { none = 0, ok = 1, cancel = 2, abort = 3, retry = 4, ignore = 5, yes = 6, no = 7, close = 8 };
// The application-wide cursor: `standard` lets each control show its own (an edit's I-beam), as at
// the start; `arrow` and `hourglass` are shown over every control.
enum class Cursor { standard, arrow, hourglass };
enum class Position { designed, screen_center };
enum class BorderStyle { single, sizeable, none };
enum class WindowState { normal, maximized };
enum class ButtonKind { custom, ok, cancel, no, help, close };

class Form;
class Backend;

// What changed on a control or form, so that a backend updates only that. `position` is a progress
// bar's position and a radio group's chosen item; `items` a radio group's list of items.
enum class Change { text, visible, enabled, bounds, font, color, items, position, focus, cells, caption, size };

class Control {
 public:
  enum class Kind { label, static_text, edit, button, radio_group, progress_bar, image, grid, memo };

  Control(Form& owner, std::string name, Kind kind);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Form& form() const { return owner_; }
  const std::string& name() const { return name_; }
  Kind kind() const { return kind_; }

  const std::string& text() const { return text_; }
  virtual void set_text(std::string text);
  bool visible() const { return visible_; }
  void set_visible(bool v);
  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  const Rect& bounds() const { return bounds_; }
  void set_bounds(Rect r);
  void set_height(int h);
  const Font& font() const { return font_; }
  void set_font(Font f);
  void set_font_color(Color c);
  void set_font_style(unsigned s);
  Color color() const { return color_; }
  void set_color(Color c);
  // Whether the control can hold the keyboard focus (buttons, edits, radio groups, grids).
  virtual bool focusable() const { return false; }
  // Focusable, visible and enabled: Tab and the initial focus consider only these.
  bool can_focus() const { return focusable() && visible_ && enabled_; }
  // Whether typed characters are the control's (an edit's): with the focus on any other control a
  // character that a button's caption marks presses that button, as in every Windows dialog.
  virtual bool takes_characters() const { return false; }
  // Tab and the initial focus visit controls by ascending tab order, equal values in creation
  // order: a form that sets none keeps its creation order.
  int tab_order = 0;
  bool focused() const;
  void set_focus();
  // A key that the form's own rules left while this control has the focus (the grid's arrow and
  // page keys). Returns whether the control used it.
  virtual bool key_down(int key);

 protected:
  void changed(Change what);
  std::string text_;

 private:
  Form& owner_;
  std::string name_;
  Kind kind_;
  bool visible_ = true;
  bool enabled_ = true;
  Rect bounds_;
  Font font_;
  Color color_ = colors::button_face;
};

class Label : public Control {
 public:
  Label(Form& owner, std::string name) : Control(owner, std::move(name), Kind::label) {}
  bool word_wrap = false;
  bool auto_size = true;
  bool transparent = false;
  Alignment alignment = Alignment::left;
  Layout layout = Layout::top;
};

class StaticText : public Control {
 public:
  StaticText(Form& owner, std::string name) : Control(owner, std::move(name), Kind::static_text) {}
};

class Edit : public Control {
 public:
  Edit(Form& owner, std::string name) : Control(owner, std::move(name), Kind::edit) {}
  int max_length = 0;      // 0 = no limit; applies to what the user types
  bool upper_case = false;  // forced upper case, for typed and set texts alike
  void set_text(std::string text) override;
  bool focusable() const override { return true; }
  bool takes_characters() const override { return true; }
  // input: the user replaces the edit's text (max_length and upper_case apply).
  void type(const std::string& typed);
};

class Button : public Control {
 public:
  // The kind presets the role: OK is the default button with result ok, Cancel a cancel button
  // with result cancel, No a cancel button with result no; a Close button closes its form after
  // on_click. Captions are the form's to set.
  Button(Form& owner, std::string name, ButtonKind kind = ButtonKind::custom);
  ButtonKind button_kind() const { return button_kind_; }
  bool is_default = false;  // Enter presses it when no other button has the focus
  bool is_cancel = false;   // Escape presses it
  ModalResult modal_result = ModalResult::none;
  std::function<void()> on_click;
  bool focusable() const override { return true; }
  // input: a click. A hidden or disabled button ignores it and false is returned; otherwise the
  // button takes the focus and the click is performed.
  bool click();
  // Runs the click's effect regardless of the enabled state (F1 on a disabled help button): the
  // form's modal result := modal_result (when not none, and not on the main form), then on_click,
  // then a Close button closes the form.
  void perform_click();

 private:
  ButtonKind button_kind_;
};

class RadioGroup : public Control {
 public:
  RadioGroup(Form& owner, std::string name) : Control(owner, std::move(name), Kind::radio_group) {}
  const std::vector<std::string>& items() const { return items_; }
  void add_item(std::string item);
  void clear_items();
  int item_index() const { return item_index_; }
  void set_item_index(int index);  // -1 = none; the program's choice, no click event
  std::function<void()> on_click;
  bool focusable() const override { return true; }
  // input: the user chooses an item (0-based); fires on_click when it changes the choice.
  bool choose(int index);

 private:
  std::vector<std::string> items_;
  int item_index_ = -1;
};

class ProgressBar : public Control {
 public:
  ProgressBar(Form& owner, std::string name) : Control(owner, std::move(name), Kind::progress_bar) {}
  int minimum = 0;
  int maximum = 100;
  int position() const { return position_; }
  void set_position(int p);

 private:
  int position_ = 0;
};

class Image : public Control {
 public:
  Image(Form& owner, std::string name) : Control(owner, std::move(name), Kind::image) {}
  std::string picture;  // resource name of the picture
  std::string hint;
  bool proportional = false;
  bool stretch = false;
  bool auto_size = false;
  bool transparent = false;
};

class Memo : public Control {
 public:
  Memo(Form& owner, std::string name) : Control(owner, std::move(name), Kind::memo) {}
  bool takes_characters() const override { return true; }
};

// A one-shot or repeating timer of a form. It runs while enabled and the form is shown; each tick
// calls on_timer (a handler that disables it makes it one-shot).
class Timer {
 public:
  Timer(Form& owner, std::string name);
  Form& form() const { return owner_; }
  const std::string& name() const { return name_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  int interval = 1000;  // milliseconds
  std::function<void()> on_timer;
  // input: the interval has passed. A tick that arrives while on_timer still runs (its handler
  // processes messages) is dropped: a timer never re-enters its own handler.
  void tick();
  bool ticking() const { return ticking_; }
  // When the timer was last started, in the backend's milliseconds (for the backend's use).
  std::uint32_t started_at = 0;

 private:
  Form& owner_;
  std::string name_;
  bool enabled_ = false;
  bool ticking_ = false;
};

class Form {
 public:
  explicit Form(std::string class_name);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& class_name() const { return class_name_; }
  const std::string& caption() const { return caption_; }
  void set_caption(std::string c);

  // Outer geometry is the backend's business; the model keeps the client size and the position.
  int client_width = 0;
  int client_height = 0;
  int left = 0;
  int top = 0;
  // Outer size when the program sets it (0 = derived from the client size by the backend).
  int outer_width = 0;
  int outer_height = 0;
  Position position = Position::designed;
  BorderStyle border_style = BorderStyle::single;
  // The border icons: close box and system menu, and beside them the minimise and maximise boxes.
  bool system_menu = true;
  bool minimize_box = false;
  bool maximize_box = false;
  WindowState window_state = WindowState::normal;
  Color color = colors::button_face;
  Font font;
  bool key_preview = false;
  Form* owner = nullptr;
  void set_client_size(int width, int height);
  void set_outer_size(int width, int height);
  void set_color(Color c);

  ModalResult modal_result() const { return modal_result_; }
  void set_modal_result(ModalResult r);

  const std::vector<Control*>& controls() const { return controls_; }
  // The controls in the order Tab visits them (Control::tab_order).
  std::vector<Control*> tab_sequence() const;
  const std::vector<Timer*>& timers() const { return timers_; }
  Control* find_control(const std::string& name) const;
  Control* active_control() const { return active_control_; }
  void set_active_control(Control* c);
  bool shown() const { return shown_; }
  bool is_modal() const { return modal_; }

  // Shows the form modally and returns when it has closed (modal runs nest). The focus goes to
  // the first control that can take it unless the activation handler sets it. on_activate runs
  // when the form is shown and again whenever it becomes active after a window over it closed.
  ModalResult show_modal();
  // Shows the form as the application's main window and returns when it has closed. Its
  // on_activate runs once; button results do not end its run, only close() (or a result the
  // program sets itself) does.
  void run_as_main();
  // Closes the form: its run ends with cancel unless a result is set already.
  void close();

  // Events, bound by the form classes to their handlers.
  std::function<void()> on_activate;
  std::function<void(int& key)> on_key_down;  // key 0 afterwards = consumed
  std::function<void(int& key)> on_key_up;
  std::function<void(char& ch)> on_key_press;  // '\0' afterwards = consumed
  // Asked before the user's close takes effect; can_close false keeps the window open.
  std::function<void(bool& can_close)> on_close_query;

  // input: keys. Key preview offers the key to the form's handlers first; then the model's own
  // rules: Enter clicks the focused button (else the default button), Escape clicks the first
  // enabled and visible cancel button in creation order, Tab moves the focus in tab order (with
  // Shift backwards); other keys go to the focused control. Returns whether the key was consumed
  // (a backend then does not pass it on; an Enter or Escape that key_down left becomes a
  // key_press). A key's key_up goes to the form that is active when the key is released.
  bool key_down(int key, unsigned modifiers = 0);
  bool key_up(int key);
  // A typed character: key preview first; then, unless the focused control takes characters, the
  // character presses the button whose caption marks it (see mnemonic).
  bool key_press(char ch);
  // input: Alt and a character. The visible, enabled button whose caption marks the character
  // with "&" (case-insensitive) is pressed; returns whether one was.
  bool mnemonic(char ch);
  // input: the user closes the window with its close box (or Alt+F4). on_close_query may keep
  // it open.
  void close_box();

  // For the model's own use.
  void register_control(Control* c);
  void register_timer(Timer* t);

 private:
  friend class Application;
  std::string class_name_;
  std::string caption_;
  ModalResult modal_result_ = ModalResult::none;
  std::vector<Control*> controls_;
  std::vector<Timer*> timers_;
  Control* active_control_ = nullptr;
  bool shown_ = false;
  bool modal_ = false;
};

// The application object: title, cursor, the stack of shown forms, and the backend.
class Application {
 public:
  const std::string& title() const { return title_; }
  void set_title(std::string t) { title_ = std::move(t); }

  void set_backend(Backend* b) { backend_ = b; }
  Backend& backend() const;
  bool has_backend() const { return backend_ != nullptr; }

  Cursor cursor() const { return cursor_; }
  void set_cursor(Cursor c);
  Rect work_area() const;

  // The plain message box with one OK button and the application title as caption.
  void message_box(const std::string& text);
  // Handles pending window messages once (timers that are due, repaints, input).
  void process_messages();

  // The shown forms, bottom first; the last one is active.
  const std::vector<Form*>& form_stack() const { return stack_; }
  Form* active_form() const { return stack_.empty() ? nullptr : stack_.back(); }

  // For Form's use.
  ModalResult run_modal(Form& f, bool as_main);
  // Changes reach the backend only while the form is shown.
  void notify(Control& c, Change what);
  void notify(Form& f, Change what);
  void notify(Timer& t);
  void forget(Form& f);
  // Forgets every form, the title, the cursor and the backend; for a fresh program state in tests.
  void reset();

 private:
  class RunScope;
  void give_initial_focus(Form& f);
  std::string title_;
  Backend* backend_ = nullptr;
  Cursor cursor_ = Cursor::standard;
  std::vector<Form*> stack_;
};

Application& application();

}  // namespace mk::ui
