#include "ui/form.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "text/cp1252.h"
#include "ui/backend.h"
#include "ui/event.h"

namespace mk::ui {
namespace {

Button* as_button(Control* c) {
  return c && c->kind() == Control::Kind::button ? static_cast<Button*>(c) : nullptr;
}

bool press_enter(Form& f) {
  if (Button* focused = as_button(f.active_control())) return focused->click();
  for (Control* c : f.controls()) {
    Button* b = as_button(c);
    if (b && b->is_default) return b->click();
  }
  return false;
}

bool press_escape(Form& f) {
  for (Control* c : f.controls()) {
    Button* b = as_button(c);
    if (b && b->is_cancel && b->visible() && b->enabled()) return b->click();
  }
  return false;
}

// Moves the focus to the next (or, backwards, the previous) control of the tab sequence that can
// take it, wrapping at either end.
bool focus_next(Form& f, bool backwards) {
  std::vector<Control*> all = f.tab_sequence();
  if (backwards) std::reverse(all.begin(), all.end());
  const auto current = std::find(all.begin(), all.end(), f.active_control());
  const std::size_t start = current == all.end() ? all.size() : std::size_t(current - all.begin());
  for (std::size_t step = 1; step <= all.size(); ++step) {
    Control* c = all[(start + step) % all.size()];
    if (c->can_focus()) {
      c->set_focus();
      return true;
    }
  }
  return false;
}

// The character a caption marks with "&" ("&&" is a plain ampersand), or '\0'.
char marked_character(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return caption[i + 1];
    ++i;
  }
  return '\0';
}

Control* first_focus(const Form& f) {
  for (Control* c : f.tab_sequence())
    if (c->can_focus()) return c;
  return nullptr;
}

constexpr Rect default_work_area{0, 0, 1024, 738};

}  // namespace

// ---- Control ------------------------------------------------------------------------------------

Control::Control(Form& owner, std::string name, Kind kind)
    : owner_(owner), name_(std::move(name)), kind_(kind) {
  owner_.register_control(this);
}

void Control::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed(Change::text);
}

void Control::set_visible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  changed(Change::visible);
}

void Control::set_enabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  changed(Change::enabled);
}

void Control::set_bounds(Rect r) {
  if (r == bounds_) return;
  bounds_ = r;
  changed(Change::bounds);
}

void Control::set_height(int h) {
  Rect r = bounds_;
  r.height = h;
  set_bounds(r);
}

void Control::set_font(Font f) {
  if (f == font_) return;
  font_ = std::move(f);
  changed(Change::font);
}

void Control::set_font_color(Color c) {
  Font f = font_;
  f.color = c;
  set_font(std::move(f));
}

void Control::set_font_style(unsigned s) {
  Font f = font_;
  f.style = s;
  set_font(std::move(f));
}

void Control::set_color(Color c) {
  if (c == color_) return;
  color_ = c;
  changed(Change::color);
}

bool Control::focused() const { return owner_.active_control() == this; }

void Control::set_focus() { owner_.set_active_control(this); }

bool Control::key_down(int /*key*/) { return false; }

void Control::changed(Change what) { application().notify(*this, what); }

// ---- Edit, Button, RadioGroup, ProgressBar ------------------------------------------------------

void Edit::set_text(std::string text) {
  Control::set_text(upper_case ? cp1252_upper(text) : std::move(text));
}

void Edit::type(const std::string& typed) {
  if (!visible() || !enabled()) return;
  set_focus();
  std::string text = typed;
  if (max_length > 0 && text.size() > static_cast<std::size_t>(max_length)) text.resize(max_length);
  set_text(std::move(text));
}

Button::Button(Form& owner, std::string name, ButtonKind kind)
    : Control(owner, std::move(name), Kind::button), button_kind_(kind) {
  switch (kind) {
    case ButtonKind::ok:
      is_default = true;
      modal_result = ModalResult::ok;
      break;
    case ButtonKind::cancel:
      is_cancel = true;
      modal_result = ModalResult::cancel;
      break;
    case ButtonKind::no:
      is_cancel = true;
      modal_result = ModalResult::no;
      break;
    case ButtonKind::custom:
    case ButtonKind::help:
    case ButtonKind::close:
      break;
  }
}

bool Button::click() {
  if (!visible() || !enabled()) return false;
  set_focus();
  perform_click();
  return true;
}

void Button::perform_click() {
  Form& f = form();
  // The main window's run is not a modal one: a button result does not end it.
  const bool main_form = f.shown() && !f.is_modal();
  if (modal_result != ModalResult::none && !main_form) f.set_modal_result(modal_result);
  fire(on_click);
  if (button_kind_ == ButtonKind::close) f.close();
}

void RadioGroup::add_item(std::string item) {
  items_.push_back(std::move(item));
  changed(Change::items);
}

void RadioGroup::clear_items() {
  if (items_.empty() && item_index_ == -1) return;
  items_.clear();
  item_index_ = -1;
  changed(Change::items);
}

void RadioGroup::set_item_index(int index) {
  if (index < -1 || index >= static_cast<int>(items_.size()) || index == item_index_) return;
  item_index_ = index;
  changed(Change::position);
}

bool RadioGroup::choose(int index) {
  if (!visible() || !enabled() || index < 0 || index >= static_cast<int>(items_.size()))
    return false;
  set_focus();
  if (index == item_index_) return true;
  item_index_ = index;
  changed(Change::position);
  fire(on_click);
  return true;
}

void ProgressBar::set_position(int p) {
  p = std::clamp(p, minimum, std::max(minimum, maximum));
  if (p == position_) return;
  position_ = p;
  changed(Change::position);
}

// ---- Timer --------------------------------------------------------------------------------------

Timer::Timer(Form& owner, std::string name) : owner_(owner), name_(std::move(name)) {
  owner_.register_timer(this);
}

void Timer::set_enabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  application().notify(*this);
}

void Timer::tick() {
  if (!enabled_ || ticking_) return;
  struct Ticking {
    bool& flag;
    explicit Ticking(bool& f) : flag(f) { flag = true; }
    ~Ticking() { flag = false; }
    Ticking(const Ticking&) = delete;
    Ticking& operator=(const Ticking&) = delete;
  } ticking(ticking_);
  fire(on_timer);
}

// ---- Form ---------------------------------------------------------------------------------------

Form::Form(std::string class_name) : class_name_(std::move(class_name)) {}

Form::~Form() { application().forget(*this); }

void Form::set_caption(std::string c) {
  if (c == caption_) return;
  caption_ = std::move(c);
  application().notify(*this, Change::caption);
}

void Form::set_client_size(int width, int height) {
  if (width == client_width && height == client_height) return;
  client_width = width;
  client_height = height;
  application().notify(*this, Change::size);
}

void Form::set_outer_size(int width, int height) {
  if (width == outer_width && height == outer_height) return;
  outer_width = width;
  outer_height = height;
  application().notify(*this, Change::size);
}

void Form::set_color(Color c) {
  if (c == color) return;
  color = c;
  application().notify(*this, Change::color);
}

void Form::set_modal_result(ModalResult r) { modal_result_ = r; }

Control* Form::find_control(const std::string& name) const {
  for (Control* c : controls_)
    if (c->name() == name) return c;
  return nullptr;
}

std::vector<Control*> Form::tab_sequence() const {
  std::vector<Control*> order = controls_;
  std::stable_sort(order.begin(), order.end(),
                   [](const Control* a, const Control* b) { return a->tab_order < b->tab_order; });
  return order;
}

void Form::set_active_control(Control* c) {
  if (c == active_control_) return;
  if (c && (&c->form() != this || !c->focusable())) return;
  // A shown window cannot give the focus to a hidden or disabled control.
  if (c && shown_ && !c->can_focus()) return;
  active_control_ = c;
  if (c) application().notify(*c, Change::focus);
}

ModalResult Form::show_modal() { return application().run_modal(*this, false); }

void Form::run_as_main() { application().run_modal(*this, true); }

void Form::close() {
  if (modal_result_ == ModalResult::none) modal_result_ = ModalResult::cancel;
}

bool Form::key_down(int key, unsigned modifiers) {
  if (key_preview && on_key_down) {
    fire(on_key_down, key);
    if (key == key_none) return true;
  }
  switch (key) {
    case key_enter: return press_enter(*this);
    case key_escape: return press_escape(*this);
    case key_tab: return focus_next(*this, (modifiers & modifier::shift) != 0);
    default:
      return active_control_ && active_control_->can_focus() && active_control_->key_down(key);
  }
}

bool Form::key_up(int key) {
  if (!key_preview || !on_key_up) return false;
  fire(on_key_up, key);
  return key == key_none;
}

bool Form::key_press(char ch) {
  if (key_preview && on_key_press) {
    fire(on_key_press, ch);
    if (ch == '\0') return true;
  }
  if (active_control_ && active_control_->takes_characters()) return false;
  return mnemonic(ch);
}

bool Form::mnemonic(char ch) {
  if (static_cast<unsigned char>(ch) <= ' ') return false;
  const char wanted = cp1252_upper(ch);
  for (Control* c : controls_) {
    Button* b = as_button(c);
    if (b && b->visible() && b->enabled() && cp1252_upper(marked_character(b->text())) == wanted)
      return b->click();
  }
  return false;
}

void Form::close_box() {
  bool can_close = true;
  fire(on_close_query, can_close);
  if (can_close) close();
}

void Form::register_control(Control* c) { controls_.push_back(c); }

void Form::register_timer(Timer* t) { timers_.push_back(t); }

// ---- Application --------------------------------------------------------------------------------

Backend& Application::backend() const {
  if (!backend_) throw std::logic_error("no user interface backend is installed");
  return *backend_;
}

void Application::set_cursor(Cursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  if (backend_) backend_->set_cursor(c);
}

Rect Application::work_area() const { return backend_ ? backend_->work_area() : default_work_area; }

void Application::message_box(const std::string& text) { backend().message_box(text, title_); }

void Application::process_messages() {
  if (backend_) backend_->process_messages();
}

// Ends a form's run on every path: the window is destroyed and the form leaves the stack, also
// when a handler's exception (the program's end, a script that does not fit) unwinds the run.
class Application::RunScope {
 public:
  RunScope(Application& app, Form& f) : app_(app), form_(f) {
    f.modal_result_ = ModalResult::none;
    app.stack_.push_back(&f);
    f.shown_ = true;
  }
  ~RunScope() {
    if (app_.backend_) app_.backend_->form_destroyed(form_);
    app_.forget(form_);
    form_.shown_ = false;
    form_.modal_ = false;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  Application& app_;
  Form& form_;
};

ModalResult Application::run_modal(Form& f, bool as_main) {
  Backend& b = backend();
  if (f.shown_) throw std::logic_error("form " + f.class_name() + " is shown already");
  f.modal_ = !as_main;
  {
    RunScope scope(*this, f);
    b.form_created(f);
    give_initial_focus(f);
    fire(f.on_activate);
    b.form_presented(f);
    b.run_modal(f);
  }
  // The window below becomes active again; only a modal one reports it (the main window's
  // activation handler runs once).
  if (!stack_.empty() && stack_.back()->modal_) fire(stack_.back()->on_activate);
  return f.modal_result_;
}

void Application::give_initial_focus(Form& f) {
  Control* target = f.active_control_;
  if (!target || !target->can_focus()) target = first_focus(f);
  f.active_control_ = target;
  if (target) notify(*target, Change::focus);
}

void Application::notify(Control& c, Change what) {
  if (backend_ && c.form().shown()) backend_->control_changed(c, what);
}

void Application::notify(Form& f, Change what) {
  if (backend_ && f.shown()) backend_->form_changed(f, what);
}

void Application::notify(Timer& t) {
  if (backend_ && t.form().shown()) backend_->timer_changed(t);
}

void Application::forget(Form& f) {
  stack_.erase(std::remove(stack_.begin(), stack_.end(), &f), stack_.end());
}

void Application::reset() {
  title_.clear();
  backend_ = nullptr;
  cursor_ = Cursor::standard;
  stack_.clear();
}

Application& application() {
  static Application app;
  return app;
}

}  // namespace mk::ui
