// The contract suite's environment for MemoryPlatform: drives Q and R in memory, Z absent. What
// the in-memory platform leaves out on purpose (memory_platform.h) is named in keeps(), and the
// tests that need it are skipped.
#include "contract_env.h"
#include "platform/memory/memory_platform.h"

namespace mk::contract {
namespace {

class MemoryEnv final : public ContractEnv {
 public:
  MemoryEnv() {
    memory_.add_drive('Q');
    memory_.add_drive('R');
  }

  Platform& platform() override { return memory_; }
  std::string drive() override { return "Q:"; }
  std::string other_drive() override { return "R:"; }
  std::string absent_drive() override { return "Z:"; }

  void set_attributes(const std::string&, std::uint32_t) override {}
  void remove_temp_file(const std::string&) override {}
  bool hard_link(const std::string&, const std::string&) override { return false; }
  bool symbolic_link(const std::string&, const std::string&) override { return false; }
  bool mutex_exists_for_other_process(const std::string&) override { return false; }
  bool is_wine() override { return false; }
  bool keeps(Feature) override { return false; }

 private:
  MemoryPlatform memory_;
};

}  // namespace

std::unique_ptr<ContractEnv> make_contract_env() { return std::make_unique<MemoryEnv>(); }

}  // namespace mk::contract
