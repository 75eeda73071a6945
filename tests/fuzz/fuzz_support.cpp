#include "fuzz_support.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <unistd.h>

#include "backup/backup_state.h"
#include "base/cp1252.h"
#include "browser/browse_table.h"
#include "masterdata/umsetzrout.h"
#include "platform/forwarding_platform.h"
#include "runtime/environment.h"
#include "runtime/messages.h"
#include "runtime/shared_state.h"
#include "runtime/tones.h"
#include "setup/endebild.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"

namespace mk::fuzz {
namespace fs = std::filesystem;

// The host platform, with the headless backend's virtual clock: waits and timers pass at once.
class Program::Impl final : public ForwardingPlatform {
 public:
  explicit Impl(HostPlatform& host) : ForwardingPlatform(host) {}

  void new_user(std::string_view script) {
    backend_ = std::make_unique<ui::headless::HeadlessBackend>(
        transcript_, ui::headless::Script::parse(script));
    ui::application().set_backend(backend_.get());
  }

  std::uint32_t tick_count() override { return backend_->tick_count(); }
  void beep(unsigned frequency, unsigned duration_ms) override {
    backend_->record_tone(frequency, duration_ms);
  }
  [[noreturn]] void exit_process(int) override { broken("exit_process", __FILE__, __LINE__); }

  fs::path folder;

 private:
  std::ostream transcript_{nullptr};  // what the user saw is not kept: writes go nowhere
  std::unique_ptr<ui::headless::HeadlessBackend> backend_;
};

Program::Program() : impl_(new Impl(host)) {
  impl_->folder = fs::temp_directory_path() / ("mk-fuzz-" + std::to_string(::getpid()));
  fs::remove_all(impl_->folder);
  fs::create_directories(impl_->folder / "c");
  host.map_drive('C', impl_->folder / "c");
  host.set_free_bytes('C', 1'000'000'000);
  host.set_mutex_folder(impl_->folder / "mutex");
  set_platform(impl_);
}

Program::~Program() {
  reset_messages();
  reset_browse_tables();
  ui::application().reset();
  set_platform(nullptr);
  std::error_code ignored;
  fs::remove_all(impl_->folder, ignored);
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
  const fs::path c = program.impl_->folder / "c";
  fs::remove_all(c);
  fs::create_directories(installed ? c / "WMERAKOND" : c);
  program.host.set_current_directory("C:\\");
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

fs::path Program::host_path(std::string_view relative) const {
  const fs::path c = impl_->folder / "c";
  return relative.empty() ? c : c / fs::path(std::string(relative));
}

void Program::write(std::string_view relative, Input bytes) const {
  const fs::path p = host_path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Program::read(std::string_view relative) const {
  std::ifstream in(host_path(relative), std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool Program::exists(std::string_view relative) const {
  return fs::exists(host_path(relative));
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Program::snapshot() const {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  const fs::path c = host_path();
  for (const auto& entry : fs::recursive_directory_iterator(c)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), c).generic_string();
    files.emplace_back(relative, read(relative));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace mk::fuzz
