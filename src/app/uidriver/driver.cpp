#include "app/uidriver/driver.h"

#include <algorithm>
#include <vector>

#include "base/cp1252.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/run_rules.h"
#include "ui/win32/window_shot.h"
#include "app/uidriver/user_input.h"

namespace mk::uidriver {
namespace {

using ui::Control;
using ui::headless::JsonObject;
using ui::headless::ScriptAction;
using ui::headless::ScriptError;
using ui::headless::ScriptLine;

constexpr DWORD poll_ms = 40;
// Defaults in a row that leave the same window waiting before the run is given up.
constexpr int most_defaults = 100;

// The controls a window event lists: those with a text, radio groups and grids.
bool listed(Control::Kind kind) {
  return kind != Control::Kind::progress_bar && kind != Control::Kind::image;
}

[[noreturn]] void refuse(const ScriptLine& line, std::string_view waiting, std::string_view why) {
  throw ScriptError("script line " + std::to_string(line.number) + " \"" +
                    cp1252_to_utf8(line.text) + "\": " + cp1252_to_utf8(why) + " (waiting: " +
                    cp1252_to_utf8(waiting) + ")");
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 9 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const ControlState* find(const WindowState& w, std::string_view name) {
  for (const ControlState& c : w.controls)
    if (c.name == name) return &c;
  return nullptr;
}

// The control a line names, of the kind its verb needs, and able to take the user's action.
const ControlState& usable_control(const ScriptLine& line, const WindowState& waiting,
                                   const ScriptAction& a, Control::Kind kind,
                                   std::string_view kind_name) {
  const std::string& name = a.target;
  const std::string& form = waiting.form;
  if (name.empty()) refuse(line, form, a.verb + " needs a control");
  const ControlState* c = find(waiting, name);
  if (!c) refuse(line, form, "no control " + name + " in " + form);
  if (c->kind != kind) refuse(line, form, name + " is not " + std::string(kind_name));
  if (!c->visible) refuse(line, form, name + " is hidden");
  if (!c->enabled) refuse(line, form, name + " is disabled");
  return *c;
}

// The grid the user acts on in a window: its first visible one.
const ControlState& usable_grid(const ScriptLine& line, const WindowState& waiting) {
  for (const ControlState& c : waiting.controls) {
    if (c.kind != Control::Kind::grid || !c.visible) continue;
    if (!c.enabled) refuse(line, waiting.form, c.name + " is disabled");
    return c;
  }
  refuse(line, waiting.form, waiting.form + " has no grid");
}

std::string grid_cells_json(const ControlState& c) {
  std::string rows = "[";
  for (std::size_t row = 0; row < c.cells.size(); ++row) {
    if (row > 0) rows += ',';
    rows += ui::headless::json_text_array(c.cells[row]);
  }
  return rows + "]";
}

JsonObject event(std::string_view name) {
  JsonObject o;
  o.text("event", name);
  return o;
}

}  // namespace

Driver::Driver(const DriverOptions& options, ui::headless::Script script, std::ostream& out)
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
  TerminateProcess(process_.hProcess, ui::headless::script_error_status);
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
      ui::headless::require_script_used_up(script_);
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
      entry.raw("items", ui::headless::json_text_array(c.items)).number("index", c.index);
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
  const ScriptAction a = ui::headless::parse_action(line);
  const WindowState& w = waiting.state;
  const std::string& name = w.form;
  if (a.window != name) refuse(line, name, a.window + " is not the window waiting");
  auto announce = [&] {
    transcript_.action(line.number, a.window, a.what);
    ++events_;
  };
  if (w.message_box) {
    if (a.what != "ok") refuse(line, name, "a message box takes only \"ok\"");
    announce();
    press_message_box_ok(w.window);
  } else if (a.verb == "type") {
    const ControlState& edit = usable_control(line, w, a, Control::Kind::edit, "an edit");
    announce();
    type_into(w.window, edit.window, a.argument);
  } else if (a.verb == "click") {
    const ControlState& button = usable_control(line, w, a, Control::Kind::button, "a button");
    if (!a.argument.empty()) refuse(line, name, "unexpected \"" + a.argument + "\"");
    announce();
    click_button(button.window);
  } else if (a.verb == "choose") {
    const ControlState& group =
        usable_control(line, w, a, Control::Kind::radio_group, "a radio group");
    if (!all_digits(a.argument)) refuse(line, name, "choose needs an item number (0-based)");
    const int index = std::stoi(a.argument);
    if (index >= static_cast<int>(group.items.size()))
      refuse(line, name, a.target + " has no item " + a.argument);
    announce();
    if (HWND item = GetDlgItem(group.window, index + 1)) click_button(item);
  } else if (a.verb == "key") {
    ui::headless::KeyStroke stroke;
    if (!ui::headless::parse_key(a.argument, stroke))
      refuse(line, name, "unknown key \"" + a.argument + "\"");
    announce();
    press_key(w.window, stroke.key, stroke.modifiers);
  } else if (a.verb == "close") {
    if (!a.argument.empty()) refuse(line, name, "unexpected \"" + a.argument + "\"");
    announce();
    close_window(w.window);
  } else if (a.verb == "select" || a.verb == "dblclick") {
    perform_on_grid(line, a, waiting);
  } else {
    refuse(line, name, "unknown action \"" + a.verb + "\"");
  }
}

void Driver::perform_on_grid(const ScriptLine& line, const ScriptAction& a, Seen& waiting) {
  const WindowState& w = waiting.state;
  const ControlState& grid = usable_grid(line, w);
  int row = grid.row;
  if (a.verb == "select") {
    if (!all_digits(a.argument)) refuse(line, w.form, "select needs a row number (1-based)");
    const int data_row = std::stoi(a.argument);
    if (data_row < 1 || data_row > static_cast<int>(grid.cells.size()) - grid.fixed_rows)
      refuse(line, w.form, grid.name + " has no row " + a.argument);
    row = grid.fixed_rows + data_row - 1;
  } else if (!a.argument.empty()) {
    refuse(line, w.form, "unexpected \"" + a.argument + "\"");
  }
  transcript_.action(line.number, a.window, a.what);
  ++events_;
  POINT point{};
  if (!bring_row_into_view(grid.window, row, point))
    throw ScriptError("script line " + std::to_string(line.number) + ": row " +
                      std::to_string(row) + " of " + cp1252_to_utf8(grid.name) +
                      " does not come into view");
  click_at(grid.window, point, a.verb == "dblclick");
}

void Driver::apply_default(Seen& waiting) {
  const WindowState& w = waiting.state;
  if (w.message_box) {
    bounds_.answered_by_default("msgbox");
    press_message_box_ok(w.window);
    return;
  }
  const std::string why_prefix = "script used up: the default \"key Enter\" ";
  const std::string where = " (waiting: " + cp1252_to_utf8(w.form) + ")";
  const std::string now = signature();
  if (default_window_ == w.window) {
    if (events_ == default_events_ && now == default_signature_)
      throw ScriptError(why_prefix + "changes nothing" + where);
    if (++defaults_in_a_row_ > most_defaults)
      throw ScriptError(why_prefix + "has not ended the window after " +
                        std::to_string(most_defaults) + " presses" + where);
  } else {
    defaults_in_a_row_ = 1;
  }
  bounds_.answered_by_default(w.form);
  default_window_ = w.window;
  default_events_ = events_;
  default_signature_ = now;
  press_key(w.window, VK_RETURN);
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
