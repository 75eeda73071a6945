#include "fuzz_support.h"

#include <algorithm>
#include <memory>
#include <ostream>

#include "backup/backup_state.h"
#include "browser/browse_table.h"
#include "masterdata/umsetzrout.h"
#include "platform/forwarding_platform.h"
#include "runtime/environment.h"
#include "runtime/messages.h"
#include "runtime/shared_state.h"
#include "runtime/tones.h"
#include "setup/endebild.h"
#include "text/cp1252.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"

namespace mk::fuzz {
namespace {

// "A/B" relative to drive C's root as the platform's path "C:\A\B".
std::string drive_c_path(std::string_view relative) {
  std::string path = "C:\\";
  for (char c : relative) path += c == '/' ? '\\' : c;
  return path;
}

}  // namespace

// The drives in memory, with the headless backend's virtual clock: waits and timers pass at once.
class Program::Impl final : public ForwardingPlatform {
 public:
  explicit Impl(MemoryPlatform& drives) : ForwardingPlatform(drives) {}

  void new_user(std::string_view script) {
    backend_ = std::make_unique<ui::headless::HeadlessBackend>(
        transcript_, ui::script::Script::parse(script));
    ui::application().set_backend(backend_.get());
  }

  std::uint32_t tick_count() override { return backend_->tick_count(); }
  void sleep_ms(unsigned ms) override { backend_->let_time_pass(ms); }
  void beep(unsigned frequency, unsigned duration_ms) override {
    backend_->record_tone(frequency, duration_ms);
  }
  [[noreturn]] void exit_process(int) override { broken("exit_process", __FILE__, __LINE__); }

 private:
  std::ostream transcript_{nullptr};  // what the user saw is not kept: writes go nowhere
  std::unique_ptr<ui::headless::HeadlessBackend> backend_;
};

Program::Program() : impl_(new Impl(drives)) { set_platform(impl_); }

Program::~Program() {
  reset_messages();
  reset_browse_tables();
  ui::application().reset();
  set_platform(nullptr);
  delete impl_;
}

Program& Program::fresh(bool installed) {
  static Program program;
  reset_messages();  // closes the catalog and the rows file before their folder goes
  reset_browse_tables();
  ui::application().reset();
  reset_shared_state();
  reset_environment();
  reset_backup_state();
  reset_umsetzrout();
  reset_endebild();
  set_port_io(nullptr);
  // Whatever the last input did, the program closed every file and search it opened: on Windows
  // a forgotten handle keeps the file locked for the rest of the run.
  MK_FUZZ_CHECK(program.drives.open_handles() == 0);
  program.drives.add_drive('C');
  if (installed) program.drives.put_folder("C:\\WMERAKOND");
  program.impl_->new_user("");
  return program;
}

void Program::script(std::string_view lines) { impl_->new_user(lines); }

std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c != '\\' && c != '/') {
      part += c;
      continue;
    }
    if (!part.empty()) parts.push_back(cp1252_upper(part));
    part.clear();
  }
  if (!part.empty()) parts.push_back(cp1252_upper(part));
  return parts;
}

void Program::make_folder(std::string_view relative) {
  drives.put_folder(drive_c_path(relative));
}

void Program::write(std::string_view relative, Input bytes) {
  drives.put(drive_c_path(relative), {bytes.begin(), bytes.end()});
}

std::vector<std::uint8_t> Program::read(std::string_view relative) {
  return drives.get(drive_c_path(relative)).value_or(std::vector<std::uint8_t>{});
}

bool Program::exists(std::string_view relative) {
  std::uint32_t bits = 0;
  return drives.attributes(drive_c_path(relative), bits) == 0;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Program::snapshot() const {
  auto files = drives.files('C');
  for (auto& [path, bytes] : files) std::replace(path.begin(), path.end(), '\\', '/');
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace mk::fuzz
