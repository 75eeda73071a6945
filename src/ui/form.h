// The form model: a small retained model of windows and controls that every window of the system
// is written against. The model owns the semantics (keys, focus, default and cancel buttons,
// modal runs, activation, timers) so that every backend behaves alike; a backend (headless/,
// win32/) only renders the model and feeds user input into it through the entry points marked
// "input" below.
//
// Texts are code page 1252 bytes. Sizes are pixels. Colours are 0x00BBGGRR values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mk::ui {

using Color = std::uint32_t;
constexpr Color rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

namespace colors {
inline constexpr Color black = rgb(0, 0, 0);
inline constexpr Color navy = rgb(0, 0, 128);
inline constexpr Color maroon = rgb(128, 0, 0);
inline constexpr Color green = rgb(0, 128, 0);
inline constexpr Color red = rgb(255, 0, 0);
inline constexpr Color yellow = rgb(255, 255, 0);
inline constexpr Color white = rgb(255, 255, 255);
inline constexpr Color money_green = rgb(192, 220, 192);
inline constexpr Color sky_blue = rgb(166, 202, 240);
// The system's colours, resolved by the backend (0xFF in the top byte marks them).
inline constexpr Color button_face = 0xFF00000Fu;
inline constexpr Color window_text = 0xFF000008u;
inline constexpr Color highlight = 0xFF00000Du;
inline constexpr Color highlight_text = 0xFF00000Eu;
}  // namespace colors

namespace style {
inline constexpr unsigned bold = 1;
inline constexpr unsigned italic = 2;
inline constexpr unsigned underline = 4;
inline constexpr unsigned strike_out = 8;
}  // namespace style

struct Font {
  std::string name = "MS Sans Serif";
  int height = 11;  // pixels (8 pt at 96 dpi)
  unsigned style = 0;
  Color color = colors::window_text;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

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
enum class Alignment { left, center, right };
enum class Layout { top, center, bottom };
enum class ButtonKind { custom, ok, cancel, no, help, close };
enum class ScrollBars { none, horizontal, vertical, both };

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

// What an owner-drawn cell is drawn with: the brush fills, the font's colour and style write.
// Rectangles and points are relative to the grid's client area. A backend implements the two
// drawing operations; the colours and the style are plain values that the drawing reads.
class Canvas {
 public:
  virtual ~Canvas() = default;
  Color brush_color = colors::white;
  Color font_color = colors::window_text;
  unsigned font_style = 0;
  // Fills the rectangle with brush_color.
  virtual void fill_rect(const Rect& r) = 0;
  // Writes the text with its top left corner at x, y, on brush_color.
  virtual void text_out(int x, int y, const std::string& text) = 0;
};

struct GridDrawState {
  bool selected = false;  // the cell is drawn in the highlight colours
  bool focused = false;   // the grid's current cell while the grid has the focus
  bool fixed = false;     // a header cell
};

// A string grid: rows and columns of texts, the first fixed_rows rows a header that does not
// scroll, one current row (and column), owner-drawn cells. Rows are default_row_height pixels
// plus a line_width line, columns their width plus a line. The model keeps the current row and
// the scroll position and navigates with the keys; the backend paints the cells it shows through
// draw_cell, shows the scroll bars, and feeds clicks, double clicks and the wheel in.
class Grid : public Control {
 public:
  // Cell rectangles leave this much room for the grid's sunken border on each side.
  static constexpr int border_width = 2;
  static constexpr int scroll_bar_size = 17;

  Grid(Form& owner, std::string name);

  int row_count() const { return row_count_; }
  int col_count() const { return col_count_; }
  // New cells are empty; the current row and column stay inside the grid.
  void set_row_count(int rows);
  void set_col_count(int cols);
  int fixed_rows = 1;
  int default_row_height = 20;
  int line_width = 1;
  int default_col_width = 64;
  int col_width(int col) const;
  void set_col_width(int col, int width);

  const std::string& cell(int col, int row) const;
  void set_cell(int col, int row, std::string text);
  // The text a cell shows; shown_text_of, when set, decides (an owner-drawn grid that keeps
  // hidden data in its cells).
  std::function<std::string(int col, int row)> shown_text_of;
  std::string shown_text(int col, int row) const;

  // Options.
  bool row_select = false;           // the whole current row is the selection
  bool draw_focus_selected = false;  // the focused cell is drawn in the highlight colours too
  bool lines = true;                 // lines between the cells (fixed and normal)
  ScrollBars scroll_bars = ScrollBars::both;

  // The current cell (the selection), and the first scrolled row and column shown.
  int row() const { return row_; }
  int col() const { return col_; }
  int top_row() const { return top_row_; }
  int left_col() const { return left_col_; }
  // The program's choice: the row becomes current and is scrolled into view.
  void set_row(int row);
  void set_col(int col);
  void set_top_row(int row);
  void set_left_col(int col);
  // Asks the backend to draw the whole grid again.
  void invalidate();

  // Geometry of the client area (inside the border and the scroll bars shown).
  int client_width() const;
  int client_height() const;
  bool shows_horizontal_scroll_bar() const;
  bool shows_vertical_scroll_bar() const;
  int fixed_height() const;
  // Scrolled rows that fit wholly under the header (at least 1), and the highest top row.
  int visible_row_count() const;
  int max_top_row() const;
  int max_left_col() const;
  // The cell's rectangle in client coordinates when it is at least partly in view.
  bool cell_rect(int col, int row, Rect& out) const;
  // The cell under a client point; false outside every cell.
  bool cell_at(int x, int y, int& col, int& row) const;
  // Calls `draw` for each cell in view, header first, row by row.
  void for_each_visible_cell(const std::function<void(int col, int row, const Rect&)>& draw) const;
  GridDrawState draw_state(int col, int row) const;
  // Draws one cell: the canvas gets the grid's default colours for the cell (header: button
  // face; highlighted: the highlight colours; else the grid's colour and font colour) and then
  // on_draw_cell draws it, or the grid's plain drawing does when none is bound.
  void draw_cell(Canvas& canvas, int col, int row, const Rect& rect) const;

  // Events.
  std::function<void(int col, int row, const Rect& rect, GridDrawState state, Canvas& canvas)>
      on_draw_cell;
  std::function<void()> on_dbl_click;
  // delta > 0 wheel up, < 0 wheel down; a handler that sets handled stops the grid's scrolling.
  std::function<void(int delta, bool& handled)> on_mouse_wheel;

  bool focusable() const override { return true; }
  // input: Up, Down, PageUp, PageDown, Home and End move the current row and keep it in view;
  // Left and Right move the column (with row_select they scroll sideways).
  bool key_down(int key) override;
  // input: the user clicks a cell (it becomes current; a header cell is ignored).
  bool click_cell(int col, int row);
  // input: a double click on the current cell.
  void dbl_click();
  // input: the mouse wheel; unhandled, each notch moves the current row by one.
  void mouse_wheel(int delta);
  // input: the scroll bars (the current row stays).
  void scroll_to(int top_row, int left_col);

 private:
  void move_to(int row, bool keep_in_view);
  void keep_in_view();
  int rows_height(int first, int last) const;  // rows first..last with their lines
  int content_width() const;
  int scrollable_width() const;
  bool needs_scroll_bars(bool& horizontal, bool& vertical) const;

  int row_count_ = 0;
  int col_count_ = 0;
  std::vector<int> col_widths_;
  std::vector<std::vector<std::string>> cells_;  // cells_[row][col]
  int row_ = 0;
  int col_ = 0;
  int top_row_ = 0;
  int left_col_ = 0;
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

// A backend renders the model and feeds user input into it.
class Backend {
 public:
  virtual ~Backend() = default;
  // A form is about to be shown: create its window with all its controls.
  virtual void form_created(Form& f) = 0;
  // The form's activation handler has run for the first time: the state the user first sees.
  virtual void form_presented(Form& f) = 0;
  // Runs the form's modal loop until its modal result is set (timers fire, input arrives).
  virtual void run_modal(Form& f) = 0;
  // The form has closed: destroy its window. Must not throw. It also runs when an exception ends
  // the run (the program's end); std::uncaught_exceptions() then tells that apart.
  virtual void form_destroyed(Form& f) = 0;
  virtual void form_changed(Form& f, Change what) = 0;
  virtual void control_changed(Control& c, Change what) = 0;
  virtual void timer_changed(Timer& t) = 0;
  virtual void process_messages() = 0;
  virtual void message_box(const std::string& text, const std::string& caption) = 0;
  virtual void set_cursor(Cursor c) = 0;
  virtual Rect work_area() = 0;
};

}  // namespace mk::ui
