/*
 * Runs the form model without a screen. The program's windows, keys, timers, message boxes and
 * grid painting are simulated and written to a transcript, and a script supplies the user's
 * actions. run_modal loops: it delivers queued keys, paints the grids marked dirty, fires the next
 * timer, and then either performs a script line or presses the default key. Time is a virtual
 * clock now_ in milliseconds that timers and tones advance. changes_ counts every notification, so
 * a default answer that changes nothing can be caught. The form and control callbacks keep
 * presented_, last_text_, unpainted_, painted_ and armed_ in step with the windows.
 */
#include "ui/headless/headless_backend.h"

#include <algorithm>
#include <exception>

#include "text/cp1252.h"

namespace mk::ui::headless {
namespace {

// A wait whose timers run for longer than this without the user is taken to be endless.
constexpr std::uint64_t longest_timer_wait_ms = 60ull * 60 * 1000;
// Controls whose text changes the transcript follows (a progress bar's position as its text).
bool follows_text(const Control& c) {
  switch (c.kind()) {
    case Control::Kind::label:
    case Control::Kind::static_text:
    case Control::Kind::edit:
    case Control::Kind::progress_bar:
      return true;
    default:
      return false;
  }
}

// A progress bar reports its position as decimal text; other controls report their text.
std::string shown_text(const Control& c) {
  if (c.kind() == Control::Kind::progress_bar)
    return std::to_string(static_cast<const ProgressBar&>(c).position());
  return c.text();
}

// Writes the rows as a JSON array of text arrays, header included, using shown_text so
// shown_text_of applies. Two rows of two cells give [["a","b"],["c","d"]]. The current row is
// written next to it.
void describe_grid(const Control& c, script::JsonObject& o) {
  const auto& grid = static_cast<const Grid&>(c);
  std::string rows = "[";
  for (int row = 0; row < grid.row_count(); ++row) {
    std::vector<std::string> cells;
    for (int col = 0; col < grid.col_count(); ++col) cells.push_back(grid.shown_text(col, row));
    if (row > 0) rows += ',';
    rows += script::json_text_array(cells);
  }
  // raw is used because the string is already JSON.
  o.raw("cells", rows + "]");
  o.number("row", grid.row());
}

// What the script language's rules look at in a waiting window.
script::ShownWindow shown_window(const Form& f) {
  script::ShownWindow shown{f.class_name(), false, {}};
  for (const Control* c : f.controls()) {
    script::ShownControl& s = shown.controls.emplace_back();
    s.name = c->name();
    s.kind = c->kind();
    s.visible = c->visible();
    s.enabled = c->enabled();
    // Only radio groups report an item count, and only grids report their row count, fixed rows
    // and current row.
    if (c->kind() == Control::Kind::radio_group)
      s.item_count = static_cast<int>(static_cast<const RadioGroup&>(*c).items().size());
    if (c->kind() == Control::Kind::grid) {
      const auto& grid = static_cast<const Grid&>(*c);
      s.row_count = grid.row_count();
      s.fixed_rows = grid.fixed_rows;
      s.row = grid.row();
    }
  }
  return shown;
}

// The control an action names; the rules have checked its kind.
template <class T>
T& acted_on(Form& waiting, const script::UserAction& act) {
  // act.control indexes the waiting form's controls, and the cast is not checked here.
  return static_cast<T&>(*waiting.controls()[act.control]);
}

// Records each text_out as a DrawnText with the cell last set by at, the grid, and the canvas
// colours and style at that moment. fill_rect records nothing, so a cell that is only filled
// leaves no record.
class RecordingCanvas final : public Canvas {
 public:
  RecordingCanvas(std::vector<HeadlessBackend::DrawnText>& out, const Grid& grid)
      : out_(out), grid_(grid) {}
  void at(int col, int row) {
    col_ = col;
    row_ = row;
  }
  void fill_rect(const Rect& /*r*/) override {}
  void text_out(int x, int y, const std::string& text) override {
    out_.push_back({&grid_, col_, row_, x, y, text, brush_color, font_color, font_style});
  }

 private:
  std::vector<HeadlessBackend::DrawnText>& out_;
  const Grid& grid_;
  int col_ = 0;
  int row_ = 0;
};

}  // namespace

HeadlessBackend::HeadlessBackend(std::ostream& transcript, script::Script script,
                                 HeadlessOptions options)
    : transcript_(transcript), script_(std::move(script)), options_(options) {
  // The transcript describes grids through describe_grid.
  transcript_.describe_kind(Control::Kind::grid, describe_grid);
}

void HeadlessBackend::mark_for_painting(Grid& g) {
  // The queue holds each grid at most once, in the order they were first marked.
  if (std::find(unpainted_.begin(), unpainted_.end(), &g) == unpainted_.end())
    unpainted_.push_back(&g);
}

void HeadlessBackend::paint_grids() {
  while (!unpainted_.empty()) {
    Grid& grid = *unpainted_.front();
    // The grid leaves the queue before it is drawn, so a draw that changes it marks it again and
    // this loop paints it once more.
    unpainted_.erase(unpainted_.begin());
    // A grid that is not presented or is hidden is skipped, and its earlier records stay.
    if (!presented(grid.form()) || !grid.visible()) continue;
    // Only this grid's old records are dropped before it is recorded afresh.
    std::erase_if(painted_, [&](const DrawnText& d) { return d.grid == &grid; });
    RecordingCanvas canvas(painted_, grid);
    // Drawing may change the grid (its owner fits its width) or end the program.
    grid.for_each_visible_cell([&](int col, int row, const Rect& r) {
      canvas.at(col, row);
      grid.draw_cell(canvas, col, row, r);
    });
  }
}

// ---- windows ------------------------------------------------------------------------------------

void HeadlessBackend::form_created(Form& f) {
  ++changes_;
  // Enabled timers are armed when the form is created, before it is shown.
  for (Timer* t : f.timers())
    if (t->enabled()) arm(*t);
}

void HeadlessBackend::form_presented(Form& f) {
  ++changes_;
  bounds_.window_shown(f.class_name());
  presented_.push_back(&f);
  // The texts at presentation become the baseline, so the transcript only shows later changes.
  for (const Control* c : f.controls())
    if (follows_text(*c)) last_text_[c] = shown_text(*c);
  transcript_.window(f);
  // Every grid of the window is queued for its first painting.
  for (Control* c : f.controls())
    if (c->kind() == Control::Kind::grid) mark_for_painting(static_cast<Grid&>(*c));
}

void HeadlessBackend::form_destroyed(Form& f) {
  ++changes_;
  // The form's timers, followed texts, queued grids and recorded cells are all dropped with it.
  for (const Timer* t : f.timers()) disarm(*t);
  for (const Control* c : f.controls()) last_text_.erase(c);
  presented_.erase(std::remove(presented_.begin(), presented_.end(), &f), presented_.end());
  std::erase_if(unpainted_, [&](const Grid* g) { return &g->form() == &f; });
  std::erase_if(painted_, [&](const DrawnText& d) { return &d.grid->form() == &f; });
  // A run that an exception ends (the program's end) did not close its window, and no key of
  // it is released any more.
  if (std::uncaught_exceptions() == 0)
    transcript_.close(f);
  else
    pending_.clear();
}

// Form changes only count toward changes_.
void HeadlessBackend::form_changed(Form& /*f*/, Change /*what*/) { ++changes_; }

void HeadlessBackend::control_changed(Control& c, Change what) {
  ++changes_;
  // A presented grid is repainted after a position or cells change.
  if (c.kind() == Control::Kind::grid && presented(c.form()) &&
      (what == Change::position || what == Change::cells))
    mark_for_painting(static_cast<Grid&>(c));
  if (!presented(c.form()) || !follows_text(c)) return;
  // A progress bar's text follows its position changes; the other followed controls follow text
  // changes.
  const Change shows = c.kind() == Control::Kind::progress_bar ? Change::position : Change::text;
  if (what != shows) return;
  std::string text = shown_text(c);
  auto& last = last_text_[&c];
  // A text equal to the last one written does not go into the transcript again.
  if (text == last) return;
  last = text;
  transcript_.text(c, text);
}

bool HeadlessBackend::presented(const Form& f) const {
  return std::find(presented_.begin(), presented_.end(), &f) != presented_.end();
}

void HeadlessBackend::message_box(const std::string& text, const std::string& /*caption*/) {
  ++changes_;
  pending_.clear();  // the box is the active window now: keys released meanwhile go to it
  transcript_.msgbox(text);
  bounds_.window_shown("msgbox");
  // The hour limit for timers is measured from the moment the box appeared.
  const std::uint64_t since = now_;
  while (fire_next_timer(since, "msgbox")) continue;
  const script::ScriptLine* line = script_.take();
  if (!line) {
    // With no script line left, the box is counted as answered by default.
    bounds_.answered_by_default("msgbox");
    return;
  }
  // The script line is judged against a window named msgbox, and its answer is only written to the
  // transcript.
  const script::UserAction act = script::decide(*line, {"msgbox", true, {}});
  transcript_.action(line->number, "msgbox", act.what);
}

// ---- the user -----------------------------------------------------------------------------------

void HeadlessBackend::run_modal(Form& f) {
  const std::uint64_t since = now_;
  int defaults = 0;
  for (;;) {
    deliver_keys();
    // A delivered key or a painting handler may close the window, so the result is checked after
    // each of them.
    if (f.modal_result() != ModalResult::none) return;
    paint_grids();
    if (f.modal_result() != ModalResult::none) return;
    // As long as a timer is armed, it fires before any script line is read.
    if (fire_next_timer(since, f.class_name())) continue;
    if (const script::ScriptLine* line = script_.take())
      perform(*line, f);
    else
      apply_default(f, defaults);
  }
}

void HeadlessBackend::perform(const script::ScriptLine& line, Form& waiting) {
  // Actions added through add_action take precedence over the script language's own verbs.
  if (perform_added(line, waiting)) return;
  const script::UserAction act = script::decide(line, shown_window(waiting));
  transcript_.action(line.number, waiting.class_name(), act.what);
  carry_out(act, waiting);
}

bool HeadlessBackend::perform_added(const script::ScriptLine& line, Form& waiting) {
  const script::ScriptAction a = script::parse_action(line);
  const auto added = std::find_if(actions_.begin(), actions_.end(),
                                  [&](const auto& entry) { return entry.first == a.verb; });
  // An unknown verb falls through to script::decide.
  if (added == actions_.end()) return false;
  const std::string& name = waiting.class_name();
  if (a.window != name) script::refuse(line, name, a.window + " is not the window waiting");
  try {
    // An ActionRefused thrown by check is reported through script::refuse with its message.
    added->second.check(waiting, a.argument);
  } catch (const ActionRefused& e) {
    script::refuse(line, name, e.what());
  }
  // The action goes into the transcript before it is performed.
  transcript_.action(line.number, a.window, a.what);
  added->second.perform(waiting, a.argument);
  return true;
}

void HeadlessBackend::carry_out(const script::UserAction& act, Form& waiting) {
  using Verb = script::UserAction::Verb;
  switch (act.verb) {
    // ok performs nothing on the window.
    case Verb::ok: break;
    case Verb::type: acted_on<Edit>(waiting, act).type(act.text); break;
    case Verb::click: acted_on<Button>(waiting, act).click(); break;
    case Verb::choose: acted_on<RadioGroup>(waiting, act).choose(act.index); break;
    case Verb::key: press_key(act.key); break;
    case Verb::close: waiting.close_box(); break;
    case Verb::select: {
      auto& grid = acted_on<Grid>(waiting, act);
      // Selecting clicks the grid's current column in the named row, and click_cell ignores header
      // rows.
      grid.click_cell(grid.col(), act.index);
      break;
    }
    case Verb::dblclick: acted_on<Grid>(waiting, act).dbl_click(); break;
  }
}

void HeadlessBackend::apply_default(Form& waiting, int& defaults) {
  script::count_default(defaults, waiting.class_name());
  bounds_.answered_by_default(waiting.class_name());
  // The count before the key shows whether pressing it notified anything.
  const std::uint64_t before = changes_;
  press_key(script::default_key);
  deliver_keys();
  // When the window stays open and nothing notified, the script side is told that the default key
  // changed nothing.
  if (waiting.modal_result() == ModalResult::none && changes_ == before)
    script::default_changes_nothing(waiting.class_name());
}

// A key press: the key down goes to the active window now; the character (when the key down was
// not consumed) and the key up follow at the next round of messages, to the window active then.
// With Alt held the character is a mnemonic, as the system's menu character is.
void HeadlessBackend::press_key(const script::KeyStroke& stroke) {
  Form* target = application().active_form();
  if (!target) return;
  const int key = stroke.key;
  const bool alt = (stroke.modifiers & modifier::alt) != 0;
  // The key up is queued before key_down runs, so keys the handler presses are queued after it.
  pending_.push_back({true, key, '\0', alt});
  const bool consumed = target->key_down(key, stroke.modifiers);
  if (consumed || stroke.ch == '\0') return;
  // The character goes just before the last queued key up of the same key, so it precedes its
  // release. With an empty queue this gives [char, up].
  auto up = std::find_if(pending_.rbegin(), pending_.rend(),
                         [&](const PendingKey& p) { return p.up && p.key == key; });
  pending_.insert(up == pending_.rend() ? pending_.end() : std::prev(up.base()),
                  {false, key, stroke.ch, alt});
}

void HeadlessBackend::deliver_keys() {
  while (!pending_.empty()) {
    Form* active = application().active_form();
    if (!active) {
      // With no active window, every queued key is dropped.
      pending_.clear();
      return;
    }
    // A window that is closing no longer takes keys; the one below it will.
    if (active->modal_result() != ModalResult::none) return;
    // The key is copied and removed before dispatch, because handlers may press keys or clear the
    // queue.
    const PendingKey k = pending_.front();
    pending_.erase(pending_.begin());
    if (k.up)
      active->key_up(k.key);
    else if (k.alt)
      active->mnemonic(k.ch);
    else
      active->key_press(k.ch);
  }
}

// ---- time ---------------------------------------------------------------------------------------

std::uint32_t HeadlessBackend::tick_count() const {
  // now_ is offset by the start tick and wraps to 32 bits.
  return static_cast<std::uint32_t>(options_.start_tick + now_);
}

void HeadlessBackend::record_tone(unsigned hz, unsigned ms) {
  ++changes_;
  transcript_.tone(hz, ms);
  // A tone advances the clock by its duration.
  now_ += ms;
}

void HeadlessBackend::write_end(int code, std::string_view how) { transcript_.end(code, how); }

void HeadlessBackend::add_action(std::string verb, FormAction action) {
  // Adding a verb that is already known replaces its action; new verbs keep the order they were
  // added in.
  for (auto& [known, existing] : actions_) {
    if (known == verb) {
      existing = std::move(action);
      return;
    }
  }
  actions_.emplace_back(std::move(verb), std::move(action));
}

void HeadlessBackend::process_messages() {
  deliver_keys();
  paint_grids();
  // Each round of messages lets 1 ms pass before the due timers fire.
  ++now_;
  fire_due_timers();
}

void HeadlessBackend::timer_changed(Timer& t) {
  ++changes_;
  // A timer is armed only while it is enabled and its form is shown.
  if (t.enabled() && t.form().shown())
    arm(t);
  else
    disarm(t);
}

void HeadlessBackend::arm(Timer& t) {
  if (t.interval <= 0) {  // a timer without an interval never fires
    disarm(t);
    return;
  }
  // The due time is counted from now. Re-arming an armed timer moves it and gives it a new order,
  // so among timers due at the same time it fires last.
  const std::uint64_t due = now_ + static_cast<std::uint64_t>(t.interval);
  t.started_at = tick_count();
  for (Armed& a : armed_) {
    if (a.timer == &t) {
      a.due = due;
      a.order = next_order_++;
      return;
    }
  }
  armed_.push_back({&t, due, next_order_++});
}

void HeadlessBackend::disarm(const Timer& t) {
  armed_.erase(std::remove_if(armed_.begin(), armed_.end(),
                              [&](const Armed& a) { return a.timer == &t; }),
               armed_.end());
}

namespace {
bool earlier(const auto& a, const auto& b) {
  // Orders by due time, and by arming order on a tie.
  return a.due < b.due || (a.due == b.due && a.order < b.order);
}
}  // namespace

// Lets time pass to the next timer of a shown window and fires it; false when none is armed.
bool HeadlessBackend::fire_next_timer(std::uint64_t waiting_since, const std::string& waiting) {
  Armed* next = nullptr;
  for (Armed& a : armed_)
    if (!a.timer->ticking() && (!next || earlier(a, *next))) next = &a;
  if (!next) return false;
  if (next->due > waiting_since + longest_timer_wait_ms)
    throw script::ScriptError(
        "timers keep running for more than an hour without the user (waiting: " +
        cp1252_to_utf8(waiting) + ")");
  // The max keeps the clock from going back when an overdue timer fires.
  now_ = std::max(now_, next->due);
  fire(*next);
  return true;
}

void HeadlessBackend::fire_due_timers() {
  // A copy is taken because the handlers may change armed_.
  std::vector<Armed> due;
  for (const Armed& a : armed_)
    if (a.due <= now_ && !a.timer->ticking()) due.push_back(a);
  std::sort(due.begin(), due.end(), [](const Armed& a, const Armed& b) { return earlier(a, b); });
  for (const Armed& d : due) {
    // An earlier handler may have stopped or restarted this timer.
    auto it = std::find_if(armed_.begin(), armed_.end(),
                           [&](const Armed& a) { return a.timer == d.timer; });
    // Skips a timer that was disarmed, re-armed (its order changed) or is still ticking since the
    // copy was made.
    if (it == armed_.end() || it->order != d.order || d.timer->ticking()) continue;
    fire(*it);
  }
}

void HeadlessBackend::fire(Armed& armed) {
  Timer& t = *armed.timer;
  // The next due time and order are set before tick, so a handler that stops or re-arms the timer
  // has the last word.
  armed.due = now_ + static_cast<std::uint64_t>(t.interval);
  armed.order = next_order_++;
  t.started_at = tick_count();
  t.tick();  // may change armed_: `armed` is not used after this
}

}  // namespace mk::ui::headless
