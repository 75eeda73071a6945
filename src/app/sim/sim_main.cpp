// merakon-setup-sim: MERAKON-Setup on the host platform, with drive letters mapped to folders and
// a scripted, headless user. The automation and integration-test entry point; its command line,
// script and transcript are a contract that tests outside the project rely on.
#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim/sim_options.h"
#include "app/sim/sim_platform.h"
#include "platform/host/host_platform.h"
#include "runtime/program_end.h"
#include "runtime/setup_log.h"
#include "setup/setupunit.h"
#include "text/cp1252.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"
#include "ui/script/run_rules.h"
#include "ui/script/script.h"

namespace mk::sim {
namespace {

constexpr int internal_error_status = 70;

// Bad options and set-up failures end here, before the program starts.
class SetupRefused {
 public:
  explicit SetupRefused(std::string why) : why_(std::move(why)) {}
  const std::string& why() const { return why_; }

 private:
  std::string why_;
};

std::string code_text(int code) { return " (I/O code " + std::to_string(code) + ")"; }

// A standard stream that the caller closed would give its number to the first file the program
// opens, and what is meant for the stream (the transcript) would be written into that file: each
// closed one gets /dev/null instead. Returns whether standard output was closed.
bool standard_streams_taken() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    output_closed = output_closed || fd == 1;
    ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // the lowest free number: fd
  }
  return output_closed;
}

void prepare_drives(HostPlatform& host, const SimOptions& o) {
  for (const auto& [letter, folder] : o.drives) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
      throw SetupRefused("--drive " + std::string(1, letter) + "=" + folder.string() +
                         ": no such folder");
    host.map_drive(letter, std::filesystem::absolute(folder, ec));
  }
  for (const auto& [letter, bytes] : o.free_bytes) host.set_free_bytes(letter, bytes);
  if (o.temp) {
    std::error_code ec;
    if (!std::filesystem::is_directory(*o.temp, ec))
      throw SetupRefused("--temp " + o.temp->string() + ": no such folder");
    host.set_temp_folder(std::filesystem::absolute(*o.temp, ec));
  }
  for (const std::string& name : o.mutexes) host.add_existing_mutex(name);
  for (const std::string& path : o.locked)
    if (const int code = host.lock_file(path); code != 0)
      throw SetupRefused("--locked " + cp1252_to_utf8(path) + ": not a file path" +
                         code_text(code));
  for (const std::string& path : o.hidden)
    if (const int code = host.set_attributes(path, attr::hidden); code != 0)
      throw SetupRefused("--hidden " + cp1252_to_utf8(path) + ": no such entry" + code_text(code));
  if (o.cwd) {
    if (const int code = host.set_current_directory(*o.cwd); code != 0)
      throw SetupRefused("--cwd " + cp1252_to_utf8(*o.cwd) + ": no such folder" + code_text(code));
  } else {
    host.set_current_directory("C:\\");  // without a drive C the first mapped drive stays current
  }
}

ui::script::Script read_script(const SimOptions& o) {
  if (!o.script) return {};
  std::ifstream in(*o.script, std::ios::binary);
  if (!in) throw SetupRefused("--script " + o.script->string() + ": cannot be read");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ui::script::Script::parse(text);
}

std::unique_ptr<std::ofstream> open_transcript(const SimOptions& o) {
  if (!o.transcript) return nullptr;
  auto out = std::make_unique<std::ofstream>(*o.transcript, std::ios::binary | std::ios::trunc);
  if (!*out) throw SetupRefused("--transcript " + o.transcript->string() + ": cannot be written");
  return out;
}

// The status the run ends with once the transcript is written out: a transcript that could not
// be written whole (a full disk, a closed or full standard output) is no record of the run, and
// whoever reads it must not take the program's own status for one.
int flushed_status(std::ostream& transcript, int status) {
  transcript.flush();
  std::cout.flush();
  if (!transcript || !std::cout) {
    std::cerr << "merakon-setup-sim: the transcript could not be written whole\n";
    status = internal_error_status;
  }
  std::cerr.flush();
  return status;
}

// The process ends here, at once, as the real program's does: no module's leftovers (the open
// catalog, a rows file) outlive the platform they were opened through.
[[noreturn]] void end_process(HostPlatform& host, std::ostream& transcript, int status) {
  host.exit_process(flushed_status(transcript, status));
}

int run(const std::vector<std::string>& args) {
  const bool output_closed = standard_streams_taken();
  SimOptions options;
  std::string error;
  if (!parse_sim_options(args, options, error)) {
    std::cerr << "merakon-setup-sim: " << error << "\n" << sim_usage();
    return usage_status;
  }
  if (options.help) {
    std::cout << sim_help();
    return 0;
  }

  HostPlatform host;
  std::unique_ptr<std::ofstream> transcript_file;
  ui::script::Script script;
  try {
    prepare_drives(host, options);
    script = read_script(options);
    transcript_file = open_transcript(options);
  } catch (const SetupRefused& refused) {
    std::cerr << "merakon-setup-sim: " << refused.why() << "\n" << sim_usage();
    return usage_status;
  }
  std::ostream& transcript = transcript_file ? *transcript_file : std::cout;
  if (output_closed && !transcript_file) std::cout.setstate(std::ios::badbit);

  ui::headless::HeadlessOptions ui_options;
  ui_options.work_area = options.work_area;
  ui::headless::HeadlessBackend backend(transcript, std::move(script), ui_options);
  setup_log::WatchingBackend watched(backend);
  SimPlatform sim(host, backend, [&](int code) {
    backend.write_end(code, end_how_text(EndHow::exit));
    return flushed_status(transcript, code);
  });
  set_platform(&sim);
  ui::application().set_backend(&watched);

  int status = 0;
  setup_log::begin_run("merakon-setup-sim");
  try {
    try {
      run_setup_program();
    } catch (const ProgramEnd& end) {
      setup_log::end_run(end.code, end.how);
      backend.write_end(end.code, end_how_text(end.how));
      status = end.code;
    }
    ui::script::require_script_used_up(backend.script());
  } catch (const ui::script::ScriptError& e) {
    std::cerr << "merakon-setup-sim: " << e.what() << "\n";
    status = ui::script::script_error_status;
    setup_log::end_run_abnormally(status, e.what());
  } catch (const ui::script::NoEndInSight& e) {
    std::cerr << "merakon-setup-sim: " << e.what() << "\n";
    status = ui::script::no_end_status;
    setup_log::end_run_abnormally(status, e.what());
  } catch (const std::exception& e) {
    std::cerr << "merakon-setup-sim: internal error: " << e.what() << "\n";
    status = internal_error_status;
    setup_log::end_run_abnormally(status, e.what());
  }
  end_process(host, transcript, status);
}

}  // namespace
}  // namespace mk::sim

int main(int argc, char** argv) {
  return mk::sim::run(std::vector<std::string>(argv + 1, argv + argc));
}
