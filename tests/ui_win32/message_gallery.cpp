// Every message window of the runtime on screen: the real show_info, show_error, show_message,
// show_question and show_help and the plain message box, through the Win32 backend, with the
// texts of the tests' catalog. A robot on a thread timer waits for each window, photographs it
// into <folder>\NN-<Form>.png, checks where the focus is, and closes it as a user would (Enter,
// Escape, F1, Tab, a click); the program then checks what the routine returned. Exit code 0 when
// everything held.
//   message_gallery [folder]     (default: screens\messages below the current directory)
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "runtime/message_windows.h"
#include "runtime/messages.h"
#include "runtime/shared_state.h"
#include "test_catalog.h"
#include "ui/form.h"
#include "ui/win32/relay.h"
#include "ui/win32/win32_backend.h"
#include "ui/win32/window_shot.h"

namespace {

namespace fs = std::filesystem;
using mk::shared;
using mk::ui::application;

// Every failed check adds its text here; run returns 1 and main prints FAILED as soon as it holds
// one entry.
std::vector<std::string> failures;

// Flushes each line at once, so the ok/FAIL lines appear in order with the windows the robot is
// working through.
void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) failures.push_back(what);
}

// ---- the catalog --------------------------------------------------------------------------------

void write_catalog(const fs::path& file) {
  // A stream that fails to write throws, which main catches and reports as one failed check with
  // exit code 1.
  const std::vector<std::uint8_t> bytes = mk::test::catalog_bytes(mk::test::full_catalog());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write the catalog");
}

// ---- the robot ----------------------------------------------------------------------------------

// One thing the user does: wait for `window` (a form class, or "msgbox"), photograph it when
// `shot` is given, check that `focus` has the keyboard focus when given, then press `key` or
// click `control`.
struct Step {
  // The form class name to wait for, or "msgbox" for the plain message box, which find looks up by
  // its dialog class.
  const char* window;
  // The picture's file name without ".png"; null takes no picture.
  const char* shot;
  // The control that must have the focus; null skips the check.
  const char* focus;
  // A virtual key to press; 0 means a click on `control` instead.
  UINT key;
  const char* control;
};

// The window must be found on every tick for this long before act runs; if it vanishes in between,
// the wait starts over.
constexpr DWORD settle_ms = 400;      // time for the window to be painted before its picture
// Counted from expect or from the previous step's action; beyond it tick throws "did not open".
constexpr DWORD step_timeout_ms = 10000;

class Robot {
 public:
  Robot(mk::ui::win32::Win32Backend& backend, fs::path folder)
      : backend_(backend), folder_(std::move(folder)) {}

  // The thread timer has no window to carry context, so the callback reaches the robot through the
  // static self. It fires every 50 ms, but only while a message loop on this thread dispatches,
  // which is during the message windows' own loops.
  void start() {
    self = this;
    timer_ = SetTimer(nullptr, 0, 50, on_timer);
  }
  void stop() {
    KillTimer(nullptr, timer_);
    self = nullptr;
  }
  // Must come before scene.show(), because show returns only after the robot has closed the
  // windows.
  void expect(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    step_since_ = GetTickCount();
    seen_since_ = 0;
  }
  bool finished() const { return next_ == steps_.size(); }

 private:
  // Only self is used here: after stop, or before start, a late tick does nothing.
  static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (self == nullptr) return;
    mk::ui::win32::guarded(0, [] {
      self->tick();
      return LRESULT{0};
    });
  }

  HWND find(const Step& s) const {
    // The dialog window class for message boxes; an invisible one does not count as open.
    if (std::string(s.window) == "msgbox") {
      HWND box = FindWindowW(L"#32770", nullptr);
      return box != nullptr && IsWindowVisible(box) ? box : nullptr;
    }
    mk::ui::Form* active = application().active_form();
    // Only the active form matches, so a window of the right class that is still open behind
    // another is not taken for the next step.
    if (active == nullptr || active->class_name() != s.window) return nullptr;
    return backend_.window_of(*active);
  }

  // The key-up is posted one tick after the key-down. In scene 4, F1 goes to Tinfofrm and its
  // release then goes to the help window that has opened.
  void tick() {
    if (key_up_ != 0) {
      // The key is released where the focus is now, as on a real keyboard.
      post_key(GetFocus() != nullptr ? GetFocus() : GetActiveWindow(), WM_KEYUP, key_up_);
      key_up_ = 0;
    }
    if (finished()) return;
    const Step& s = steps_[next_];
    const DWORD now = GetTickCount();
    HWND window = find(s);
    if (window == nullptr) {
      seen_since_ = 0;
      if (now - step_since_ > step_timeout_ms)
        throw std::runtime_error(std::string(s.window) + " did not open");
      return;
    }
    if (seen_since_ == 0) seen_since_ = now;
    // DWORD subtraction stays correct across a wrap of GetTickCount.
    if (now - seen_since_ < settle_ms) return;
    act(s, window);
    ++next_;
    step_since_ = now;
    seen_since_ = 0;
  }

  // Checks the front window, takes the picture, checks the focus, and only then acts, so the
  // picture shows the window as it was before the input.
  void act(const Step& s, HWND window) {
    const std::string where = std::string(s.window) + (s.shot ? std::string(" ") + s.shot : "");
    check(GetForegroundWindow() == window, where + ": the window is in front");
    if (s.shot != nullptr) {
      const fs::path picture = folder_ / (s.shot + std::string(".png"));
      check(mk::ui::win32::save_window_png(window, picture.wstring()), where + ": picture saved");
    }
    if (s.focus != nullptr)
      check(GetFocus() == control_window(s.focus), where + ": " + s.focus + " has the focus");
    if (s.key != 0) {
      // The key goes to the focused control, as typing would; the window itself takes it only when
      // no control has the focus.
      HWND target = GetFocus() != nullptr ? GetFocus() : window;
      post_key(target, WM_KEYDOWN, s.key);
      key_up_ = s.key;
    } else {
      HWND button = control_window(s.control);
      if (button == nullptr) throw std::runtime_error(where + ": no control " + s.control);
      // Posted, not sent: act returns before the button reacts, and the press and release arrive
      // in order at point 5,5 of the button.
      PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
  }

  HWND control_window(const char* name) const {
    mk::ui::Form* active = application().active_form();
    mk::ui::Control* c = active != nullptr ? active->find_control(name) : nullptr;
    return c != nullptr ? backend_.window_of(*c) : nullptr;
  }

  // Builds lParam as for a real key: a repeat count of 1, the scan code in bits 16 to 23, and for
  // WM_KEYUP bits 30 and 31 set for the previous state and the transition.
  static void post_key(HWND window, UINT message, UINT vk) {
    const auto scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    LPARAM lp = 1 | (scan << 16);
    if (message == WM_KEYUP) lp |= LPARAM{3} << 30;
    PostMessageW(window, message, vk, lp);
  }

  // One robot at a time: a second start would take the callback over.
  static inline Robot* self = nullptr;
  mk::ui::win32::Win32Backend& backend_;
  fs::path folder_;
  UINT_PTR timer_ = 0;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  DWORD step_since_ = 0;
  DWORD seen_since_ = 0;
  UINT key_up_ = 0;
};

// ---- the scenes ---------------------------------------------------------------------------------

using mk::Choice;

// A scene shows its windows and returns what the user chose (none where nothing is chosen).
struct Scene {
  const char* what;
  std::vector<Step> steps;
  std::function<std::optional<Choice>()> show;
  std::optional<Choice> choice;
};

// Each scene lists its steps in the order its windows appear. In scene 4, F1 opens the help page
// over the message, a click on button_ende closes it, and Escape then cancels the message.
std::vector<Scene> scenes() {
  return {
      {"the catalog's report of a missing text (show_info)",
       {{"Tinfofrm", "01-Tinfofrm", "button_ok", VK_RETURN, nullptr}},
       []() -> std::optional<Choice> {
         mk::info_text(33);
         return std::nullopt;
       },
       std::nullopt},
      {"an error text with a help page (show_error), closed with a click on OK",
       {{"Tinfofrm", "02-Tinfofrm", "button_ok", 0, "button_ok"}},
       []() -> std::optional<Choice> {
         // The substitution is placed in shared state before the call, where the routine reads it.
         shared().error_subst = "STAMM.DAT";
         return mk::show_error(9404, 942);
       },
       Choice::ok},
      {"the closing message (show_message)",
       {{"Tinfofrm", "03-Tinfofrm", "button_ok", VK_RETURN, nullptr}},
       []() -> std::optional<Choice> { return mk::show_message(32, 0, false); }, Choice::ok},
      {"a message with Abbrechen and its help page through F1, then Escape",
       {{"Tinfofrm", "04-Tinfofrm", "button_ok", VK_F1, nullptr},
        {"Thilfefrm", "05-Thilfefrm", "button_ende", 0, "button_ende"},
        {"Tinfofrm", nullptr, nullptr, VK_ESCAPE, nullptr}},
       []() -> std::optional<Choice> {
         shared().info_subst = "D";
         return mk::show_message(9407, 942, true);
       },
       Choice::cancelled},
      {"a question with Abbrechen, default Ja, Enter",
       {{"Tfragefrm", "06-Tfragefrm", "button_ja", VK_RETURN, nullptr}},
       []() -> std::optional<Choice> { return mk::show_question(9910, 0, 1, true); },
       Choice::yes},
      {"a question with Abbrechen, default Nein: Tab goes on to Abbrechen, Enter presses it",
       {{"Tfragefrm", "07-Tfragefrm", "button_nein", VK_TAB, nullptr},
        {"Tfragefrm", "08-Tfragefrm", "button_esc", VK_RETURN, nullptr}},
       []() -> std::optional<Choice> { return mk::show_question(9910, 0, 0, true); },
       Choice::cancelled},
      {"a question without Abbrechen: Escape answers Nein",
       {{"Tfragefrm", "09-Tfragefrm", "button_nein", VK_ESCAPE, nullptr}},
       []() -> std::optional<Choice> { return mk::show_question(9910, 0, 0, false); },
       Choice::no},
      {"the help page without a help number (show_help: page 965)",
       {{"Thilfefrm", "10-Thilfefrm", "button_ende", VK_RETURN, nullptr}},
       []() -> std::optional<Choice> {
         // Cleared so that show_help has no number to go by; run checks afterwards that page 965
         // is what is kept.
         shared().help_number = 0;
         mk::show_help();
         return std::nullopt;
       },
       std::nullopt},
      {"the plain message box",
       {{"msgbox", "11-msgbox", nullptr, VK_RETURN, nullptr}},
       []() -> std::optional<Choice> {
         application().message_box("Installation abgebrochen");
         return std::nullopt;
       },
       std::nullopt},
  };
}

// An exception from show ends the scene with one failure and skips the choice check, since no
// choice exists.
void play(Robot& robot, const Scene& scene) {
  robot.expect(scene.steps);
  std::optional<Choice> chosen;
  try {
    chosen = scene.show();
  } catch (const std::exception& e) {
    check(false, std::string(scene.what) + ": " + e.what());
    return;
  }
  // Fails when a window closed in some other way before all of its steps were taken.
  check(robot.finished(), std::string(scene.what) + ": every step was taken");
  check(chosen == scene.choice,
        std::string(scene.what) + ": choice " +
            (chosen ? std::to_string(static_cast<int>(*chosen)) : std::string("none")));
}

int run(const fs::path& folder) {
  fs::create_directories(folder);
  // A work folder named after the process id, so that two runs at once do not share a catalog.
  const fs::path work = fs::temp_directory_path() /
                        ("mk-message-gallery-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(work / "TDB");
  write_catalog(work / "TDB" / "text.txt");

  mk::Win32Platform platform;
  mk::set_platform(&platform);
  mk::reset_shared_state();
  // The catalog is loaded by the relative path "TDB", so the work folder must be current first.
  SetCurrentDirectoryW(work.wstring().c_str());
  check(mk::load_messages("TDB").ok, "the catalog loads");
  mk::set_missing_texts_reported(true);
  {
    mk::ui::win32::Win32Backend backend;
    application().set_backend(&backend);
    application().set_title("MERAKON-Setup");
    Robot robot(backend, folder);
    robot.start();
    for (const Scene& scene : scenes()) play(robot, scene);
    robot.stop();
    application().set_backend(nullptr);
  }
  check(shared().help_number == 965, "show_help without a number keeps page 965");
  mk::reset_messages();
  mk::set_platform(nullptr);
  // Leaves the work folder before removing it, because Windows does not delete a process's current
  // directory.
  fs::current_path(folder);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Made absolute before run changes the current directory, so the pictures land below the
  // directory the program started in.
  const fs::path folder =
      fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::path("screens") / "messages");
  // Stays 1 when run throws, so an exception always fails the program.
  int code = 1;
  try {
    code = run(folder);
  } catch (const std::exception& e) {
    check(false, e.what());
  }
  std::printf("%s\n", code == 0 ? "all passed" : "FAILED");
  return code;
}
