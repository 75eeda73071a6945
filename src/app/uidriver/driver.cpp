#include "app/uidriver/driver.h"

#include <algorithm>
#include <vector>

#include "app/uidriver/user_input.h"
#include "text/cp1252.h"
#include "ui/script/run_rules.h"
#include "ui/script/user_action.h"
#include "ui/win32/window_shot.h"

namespace mk::uidriver {
namespace {

using ui::Control;
using ui::script::JsonObject;
using ui::script::ScriptError;
using ui::script::ScriptLine;
using ui::script::UserAction;

constexpr DWORD poll_ms = 40;

// The controls a window event lists: those with a text, radio groups and grids.
bool listed(Control::Kind kind) {
  return kind != Control::Kind::progress_bar && kind != Control::Kind::image;
}

const ControlState* find(const WindowState& w, std::string_view name) {
  for (const ControlState& c : w.controls)
    if (c.name == name) return &c;
  return nullptr;
}

// What the script language's rules look at in a waiting window.
ui::script::ShownWindow shown_window(const WindowState& w) {
  ui::script::ShownWindow shown{w.form, w.message_box, {}};
  for (const ControlState& c : w.controls) {
    ui::script::ShownControl& s = shown.controls.emplace_back();
    s.name = c.name;
    s.kind = c.kind;
    s.visible = c.visible;
    s.enabled = c.enabled;
    s.item_count = static_cast<int>(c.items.size());
    s.row_count = static_cast<int>(c.cells.size());
    s.fixed_rows = c.fixed_rows;
    s.row = c.row;
  }
  return shown;
}

std::string grid_cells_json(const ControlState& c) {
  std::string rows = "[";
  for (std::size_t row = 0; row < c.cells.size(); ++row) {
    if (row > 0) rows += ',';
    rows += ui::script::json_text_array(c.cells[row]);
  }
  return rows + "]";
}

JsonObject event(std::string_view name) {
  JsonObject o;
  o.text("event", name);
  return o;
}

}  // namespace

Driver::Driver(const DriverOptions& options, ui::script::Script script, std::ostream& out)
    : options_(options), script_(std::move(script)), out_(out), transcript_(out) {}

Driver::~Driver() {
  if (process_.hThread) CloseHandle(process_.hThread);
  if (process_.hProcess) CloseHandle(process_.hProcess);
}

bool Driver::start(std::string& error) {
  std::wstring line = command_line(options_.program);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  const wchar_t* cwd = options_.cwd ? options_.cwd->c_str() : nullptr;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &startup,
                      &process_)) {
    error = "cannot start " + cp1252_to_utf8(narrow_text(options_.program.front())) +
            " (Windows error " + std::to_string(GetLastError()) + ")";
    process_ = PROCESS_INFORMATION{};
    return false;
  }
  return true;
}

void Driver::stop() {
  if (!process_.hProcess) return;
  TerminateProcess(process_.hProcess, ui::script::script_error_status);
  WaitForSingleObject(process_.hProcess, 5000);
}

int Driver::run() {
  changed();
  const auto timeout = std::chrono::milliseconds(options_.timeout_ms);
  for (;;) {
    survey();
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process_.hProcess, &code);
      transcript_.end(static_cast<int>(code), "exit");
      ui::script::require_script_used_up(script_);
      return static_cast<int>(code);
    }
    if (Seen* waiting = waiting_window()) act(*waiting);
    if (Clock::now() - last_change_ > timeout) {
      TerminateProcess(process_.hProcess, timeout_status);
      WaitForSingleObject(process_.hProcess, 5000);
      write(event("end").number("code", timeout_status).text("how", "timeout")
                .boolean("timeout", true));
      return timeout_status;
    }
    WaitForSingleObject(process_.hProcess, poll_ms);
  }
}

// ---- what the program shows ---------------------------------------------------------------------

void Driver::survey() {
  const std::vector<HWND> shown = program_windows(process_.dwProcessId);
  forget_closed(shown);
  for (HWND w : shown) {
    WindowState now;
    if (!read_window(w, now)) continue;
    if (fit_ != nullptr) fit_->check(now);
    auto it = seen_.find(w);
    if (it == seen_.end()) {
      write_window(now);
      it = seen_.emplace(w, Seen{now, 0, false, 0, 0}).first;
      order_.push_back(w);
    } else {
      follow_texts(it->second, now);
      it->second.state = std::move(now);
    }
    Seen& s = it->second;
    ++s.polls;
    s.last_mark = s.mark;
    s.mark = s.state.message_box ? 0 : waiting_mark(w);
  }
  // Windows that never wait (their work runs from a timer) are photographed once painted.
  for (HWND w : order_)
    if (Seen& s = seen_.at(w); !s.photographed && s.polls >= 3) photograph(s);
}

// A window that went while the program still runs was closed; windows that go with the
// program's end were not (the simulator writes no "close" for them either).
void Driver::forget_closed(const std::vector<HWND>& shown) {
  const bool running = WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
  for (auto it = order_.begin(); it != order_.end();) {
    if (std::find(shown.begin(), shown.end(), *it) != shown.end()) {
      ++it;
      continue;
    }
    const WindowState& gone = seen_.at(*it).state;
    if (running && !gone.message_box) write(event("close").text("form", gone.form));
    acted_.erase(*it);
    seen_.erase(*it);
    it = order_.erase(it);
  }
}

void Driver::follow_texts(Seen& seen, const WindowState& now) {
  for (const ControlState& c : now.controls) {
    if (!c.followed()) continue;
    const ControlState* before = find(seen.state, c.name);
    if (before == nullptr || before->shown() == c.shown()) continue;
    write(event("text").text("form", now.form).text("control", c.name).text("text", c.shown()));
  }
}

void Driver::write_window(const WindowState& w) {
  bounds_.window_shown(w.message_box ? "msgbox" : w.form);
  if (w.message_box) {
    transcript_.msgbox(w.text);
    ++events_;
    changed();
    return;
  }
  JsonObject controls;
  for (const ControlState& c : w.controls) {
    if (!listed(c.kind)) continue;
    JsonObject entry;
    entry.text("text", c.kind == Control::Kind::grid ? std::string() : c.text)
        .boolean("visible", c.visible)
        .boolean("enabled", c.enabled);
    if (c.kind == Control::Kind::radio_group)
      entry.raw("items", ui::script::json_text_array(c.items)).number("index", c.index);
    if (c.kind == Control::Kind::grid) entry.raw("cells", grid_cells_json(c)).number("row", c.row);
    controls.raw(c.name, entry.str());
  }
  write(event("window").text("form", w.form).text("caption", w.caption)
            .raw("controls", controls.str()));
}

void Driver::write(const JsonObject& e) {
  out_ << e.str() << '\n';
  out_.flush();
  ++events_;
  changed();
}

void Driver::photograph(Seen& seen) {
  seen.photographed = true;
  if (!options_.screens) return;
  ++shots_;
  std::string name = std::to_string(shots_);
  if (shots_ < 10) name.insert(name.begin(), '0');
  name += '-';
  name += seen.state.form;
  const std::wstring path = *options_.screens + L"\\" + wide(name) + L".png";
  ui::win32::save_window_png(seen.state.window, path);
}

// ---- the user -----------------------------------------------------------------------------------

Driver::Seen* Driver::waiting_window() {
  bool form_waits = false;
  for (HWND w : order_) {
    Seen& s = seen_.at(w);
    if (s.mark == 0) continue;
    form_waits = true;
    const auto acted = acted_.find(w);
    if (s.mark == s.last_mark && (acted == acted_.end() || acted->second != s.mark)) return &s;
  }
  if (form_waits) return nullptr;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    Seen& s = seen_.at(*it);
    if (!s.state.message_box || s.polls < 2 || !s.state.enabled || acted_.count(*it)) continue;
    if (WaitForInputIdle(process_.hProcess, 0) == WAIT_TIMEOUT) return nullptr;
    return &s;
  }
  return nullptr;
}

void Driver::act(Seen& waiting) {
  if (!waiting.photographed) photograph(waiting);
  acted_[waiting.state.window] = waiting.state.message_box ? 1 : waiting.mark;
  changed();
  if (const ScriptLine* line = script_.take())
    perform(*line, waiting);
  else
    apply_default(waiting);
}

void Driver::perform(const ScriptLine& line, Seen& waiting) {
  const WindowState& w = waiting.state;
  const UserAction act = ui::script::decide(line, shown_window(w));
  transcript_.action(line.number, w.form, act.what);
  ++events_;
  const auto control = [&] { return w.controls[act.control].window; };
  using Verb = UserAction::Verb;
  switch (act.verb) {
    case Verb::ok: press_message_box_ok(w.window); break;
    case Verb::type: type_into(w.window, control(), act.text); break;
    case Verb::click: click_button(control()); break;
    case Verb::choose:
      if (HWND item = GetDlgItem(control(), act.index + 1)) click_button(item);
      break;
    case Verb::key: press_key(w.window, act.key.key, act.key.modifiers); break;
    case Verb::close: close_window(w.window); break;
    case Verb::select:
    case Verb::dblclick: click_grid_row(line, act, w); break;
  }
}

void Driver::click_grid_row(const ScriptLine& line, const UserAction& act,
                            const WindowState& w) {
  const ControlState& grid = w.controls[act.control];
  POINT point{};
  if (!bring_row_into_view(grid.window, act.index, point))
    throw ScriptError("script line " + std::to_string(line.number) + ": row " +
                      std::to_string(act.index) + " of " + cp1252_to_utf8(grid.name) +
                      " does not come into view");
  click_at(grid.window, point, act.verb == UserAction::Verb::dblclick);
}

void Driver::apply_default(Seen& waiting) {
  const WindowState& w = waiting.state;
  if (w.message_box) {
    bounds_.answered_by_default("msgbox");
    press_message_box_ok(w.window);
    return;
  }
  const std::string now = signature();
  if (default_window_ == w.window) {
    if (events_ == default_events_ && now == default_signature_)
      ui::script::default_changes_nothing(w.form);
    ui::script::count_default(defaults_in_a_row_, w.form);
  } else {
    defaults_in_a_row_ = 1;
  }
  bounds_.answered_by_default(w.form);
  default_window_ = w.window;
  default_events_ = events_;
  default_signature_ = now;
  press_key(w.window, ui::script::default_key.key);
}

// Everything of the shown windows a key could change, the focus included.
std::string Driver::signature() const {
  std::string s;
  for (HWND w : order_) {
    const WindowState& state = seen_.at(w).state;
    s += state.form + "|" + state.caption + "|" + std::to_string(state.enabled) + "\n";
    for (const ControlState& c : state.controls)
      s += c.name + "|" + c.text + "|" + c.shown() + "|" + std::to_string(c.visible) +
           std::to_string(c.enabled) + "|" + std::to_string(c.index) + "|" +
           std::to_string(c.row) + "\n";
    s += "focus " + std::to_string(reinterpret_cast<std::uintptr_t>(focused_window(w))) + "\n";
  }
  return s;
}

}  // namespace mk::uidriver
