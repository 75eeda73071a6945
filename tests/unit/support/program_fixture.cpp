/*
 * Builds a fresh program for each test. The constructor maps drives C and D onto folders under
 * tmp, installs a ScriptedPlatform that forwards to the host but takes its clock, tones and NT
 * answer from the fixture, and resets the runtime's state. script installs an ObservingBackend
 * that logs each presented window, closed form and message box into events_ and windows_ before
 * the headless backend handles it. The destructor closes the catalog and rows file while the
 * platform is still installed, then removes the platform, and the query methods read the recorded
 * lists.
 */
#include "program_fixture.h"

#include <cctype>
#include <stdexcept>

#include "browser/browse_table.h"
#include "files/typed_file.h"
#include "platform/forwarding_platform.h"
#include "runtime/environment.h"
#include "runtime/messages.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"
#include "runtime/tones.h"
#include "ui/headless/headless_backend.h"

namespace mk::test {
namespace fs = std::filesystem;

namespace {

// Copies what the form shows into a plain value, so later changes to the live form leave the
// record as first seen; focused stays empty without an active control, and controls sharing a name
// keep only the last one.
ShownWindow snapshot(const ui::Form& f) {
  ShownWindow w;
  w.form = f.class_name();
  w.caption = f.caption();
  w.client_width = f.client_width;
  w.client_height = f.client_height;
  w.color = f.color;
  w.key_preview = f.key_preview;
  w.system_menu = f.system_menu;
  if (const ui::Control* c = f.active_control()) w.focused = c->name();
  for (const ui::Control* c : f.controls())
    w.controls[c->name()] = {c->text(), c->enabled(), c->visible(), c->font(), c->bounds()};
  return w;
}

}  // namespace

const ShownControl& ShownWindow::operator[](const std::string& name) const {
  const auto it = controls.find(name);
  // Throws rather than returning a default, so a test that asks for a control the window lacks
  // fails with both the control and the form named.
  if (it == controls.end()) throw std::out_of_range("no control " + name + " in " + form);
  return it->second;
}

class ProgramFixture::ObservingBackend final : public ui::headless::HeadlessBackend {
 public:
  ObservingBackend(ProgramFixture& f, std::string_view script)
      : HeadlessBackend(f.transcript_, ui::script::Script::parse(script)), f_(f) {}

  // The event and snapshot are taken before the base class handles the form, so they come ahead of
  // anything recorded while it does.
  void form_presented(ui::Form& form) override {
    f_.events_.push_back("window " + form.class_name() + " " + form.caption());
    f_.windows_.push_back(snapshot(form));
    HeadlessBackend::form_presented(form);
  }
  void form_destroyed(ui::Form& form) override {
    f_.events_.push_back("close " + form.class_name());
    HeadlessBackend::form_destroyed(form);
  }
  void message_box(const std::string& text, const std::string& caption) override {
    f_.events_.push_back("msgbox " + text);
    HeadlessBackend::message_box(text, caption);
  }

 private:
  ProgramFixture& f_;
};

// The host platform with the headless backend's virtual clock and recorded tones.
class ProgramFixture::ScriptedPlatform final : public ForwardingPlatform {
 public:
  explicit ScriptedPlatform(ProgramFixture& f) : ForwardingPlatform(f.host), f_(f) {}

  void silence_error_boxes() override {}
  // Reads backend_ at each call, so once script() replaces the backend the clock is the new one's;
  // sleep_ms advances that virtual clock instead of waiting.
  std::uint32_t tick_count() override { return f_.backend_->tick_count(); }
  void sleep_ms(unsigned ms) override { f_.backend_->let_time_pass(ms); }
  bool is_nt_family() override { return f_.nt_family; }
  void beep(unsigned frequency, unsigned duration_ms) override {
    f_.events_.push_back("tone " + std::to_string(frequency) + " " + std::to_string(duration_ms));
    f_.backend_->record_tone(frequency, duration_ms);
  }
  // Throws so that code which would end the process surfaces as an exception and a failed test,
  // not a vanished test binary.
  [[noreturn]] void exit_process(int code) override {
    throw std::logic_error("exit_process(" + std::to_string(code) + ") in a unit test");
  }

 private:
  ProgramFixture& f_;
};

ProgramFixture::ProgramFixture() {
  fs::create_directories(host_path('C'));
  fs::create_directories(host_path('D'));
  host.map_drive('C', host_path('C'));
  host.map_drive('D', host_path('D'));
  host.set_mutex_folder(tmp / "mutex");
  platform_ = std::make_unique<ScriptedPlatform>(*this);
  set_platform(platform_.get());
  reset_shared_state();
  reset_messages();
  reset_environment();
  reset_browse_tables();
  setup_log::discard_run();
  set_port_io(nullptr);
  ui::application().reset();
  // Runs last so a backend exists before anything asks the ScriptedPlatform for the time, which
  // dereferences backend_.
  script("");
}

ProgramFixture::~ProgramFixture() {
  reset_messages();  // closes the catalog while its platform is still there
  reset_browse_tables();  // and the rows file
  reset_environment();
  setup_log::discard_run();
  ui::application().reset();
  // The platform goes only after the resets above that still use it; the shared state is reset
  // last.
  set_platform(nullptr);
  reset_shared_state();
}

void ProgramFixture::script(std::string_view lines) {
  // Destroys the previous backend and its script; events_ and windows_ are kept, so the record
  // spans every script of the test.
  backend_ = std::make_unique<ObservingBackend>(*this, lines);
  ui::application().set_backend(backend_.get());
}

fs::path ProgramFixture::host_path(char drive, const std::string& relative) const {
  // The letter is lowercased, so 'C' and 'c' both give tmp/c, the folders the constructor maps.
  fs::path p = tmp / std::string(1, static_cast<char>(std::tolower(drive)));
  return relative.empty() ? p : p / relative;
}

void ProgramFixture::put_catalog(const Catalog& entries, char drive) {
  const fs::path folder = host_path(drive, "WMERAKOND/TDB");
  fs::create_directories(folder);
  write_file_bytes(folder / "text.txt", catalog_bytes(entries));
}

void ProgramFixture::start_with_catalog(const Catalog& entries) {
  put_catalog(entries);
  host.set_free_bytes('C', 1'000'000'000);
  // ASSERT_TRUE returns only from this function; a caller such as SetUp continues after a failed
  // start.
  ASSERT_TRUE(start_environment(empty_routine).ok) << "the environment start failed";
}

const std::vector<std::string>& ProgramFixture::events() const { return events_; }

std::vector<std::string> ProgramFixture::events_starting(std::string_view prefix) const {
  std::vector<std::string> found;
  // A prefix match keeps the recorded order; "window " matches every window event.
  for (const std::string& e : events_)
    if (e.starts_with(prefix)) found.push_back(e);
  return found;
}

const std::vector<ShownWindow>& ProgramFixture::windows() const { return windows_; }

}  // namespace mk::test
