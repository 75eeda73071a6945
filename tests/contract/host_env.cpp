// Linux only: the contract suite's environment for HostPlatform. Drives Q and R are folders of
// the test's own; the second process of the mutex tests is a fork of this one.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "contract_env.h"
#include "platform/host/host_platform.h"

namespace mk::contract {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder() {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("MK_TEST_TMP");
  const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path() / "mk-tests";
  const fs::path folder = root / ("contract-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(++counter));
  fs::remove_all(folder);
  fs::create_directories(folder / "Q");
  fs::create_directories(folder / "R");
  return folder;
}

class HostEnv final : public ContractEnv {
 public:
  HostEnv() {
    host_.map_drive('Q', folder_ / "Q");
    host_.map_drive('R', folder_ / "R");
    host_.set_mutex_folder(folder_ / "mutex");
    fs::create_directories(folder_ / "temp");
    host_.set_temp_folder(folder_ / "temp");
  }
  ~HostEnv() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  Platform& platform() override { return host_; }
  std::string drive() override { return "Q:"; }
  std::string other_drive() override { return "R:"; }
  std::string absent_drive() override { return "Z:"; }

  void set_attributes(const std::string& path, std::uint32_t attributes) override {
    host_.set_attributes(path, attributes);
  }

  void remove_temp_file(const std::string& name) override {
    std::error_code ec;
    fs::remove(folder_ / "temp" / name, ec);
  }
  bool hard_link(const std::string& existing, const std::string& link) override {
    std::error_code ec;
    fs::create_hard_link(host_path(existing), host_path(link), ec);
    return !ec;
  }

  bool symbolic_link(const std::string& target, const std::string& link) override {
    std::error_code ec;
    std::string relative = target;
    for (char& c : relative)
      if (c == '\\') c = '/';
    fs::create_symlink(relative, host_path(link), ec);
    return !ec;
  }

  bool mutex_exists_for_other_process(const std::string& name) override {
    const pid_t child = ::fork();
    if (child == 0) {
      HostPlatform other;
      other.set_mutex_folder(folder_ / "mutex");
      const MutexResult r = other.create_mutex(name);
      std::_Exit(r.handle == no_handle ? 2 : r.already_existed ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
    return WEXITSTATUS(status) == 1;
  }

  bool is_wine() override { return false; }

 private:
  // "Q:\A\B" below the folder of drive Q (or R).
  fs::path host_path(const std::string& windows_path) const {
    fs::path p = folder_ / windows_path.substr(0, 1);
    std::string rest = windows_path.substr(2);
    for (char& c : rest)
      if (c == '\\') c = '/';
    return p / fs::path(rest).relative_path();
  }

  fs::path folder_ = fresh_folder();
  HostPlatform host_;
};

}  // namespace

std::unique_ptr<ContractEnv> make_contract_env() { return std::make_unique<HostEnv>(); }

}  // namespace mk::contract
