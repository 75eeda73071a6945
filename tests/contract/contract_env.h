// The platform contract suite runs the same tests against every implementation of the platform
// interface: the host platform natively, the Win32 platform as a Windows program under Wine, and
// the in-memory platform. Each implementation provides make_contract_env() in its own source file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace mk::contract {

// What a platform may leave out on purpose (the in-memory one leaves out all of these); the tests
// that need it are skipped.
enum class Feature {
  attributes,       // hidden and system bits
  temp_folder,      // open_temp_file
  clock,            // file times and the time now
  hard_links,       // a second name of one file
  other_processes,  // a mutex seen by a second process
};

class ContractEnv {
 public:
  virtual ~ContractEnv() = default;

  virtual Platform& platform() = 0;
  // A drive (e.g. "Q:") whose root folder is empty and belongs to this test alone, and a second,
  // different one for per-drive current directories. Both are removed when the env is destroyed.
  virtual std::string drive() = 0;
  virtual std::string other_drive() = 0;
  // A letter (e.g. "Z:") with no drive behind it; empty when the implementation cannot name one,
  // and the tests that need it are skipped.
  virtual std::string absent_drive() { return {}; }
  // Gives an existing entry (Windows path) the hidden and/or system attribute.
  virtual void set_attributes(const std::string& path, std::uint32_t attributes) = 0;
  // Removes a file of the system's temporary folder that a test made through open_temp_file.
  virtual void remove_temp_file(const std::string& name) = 0;
  // Makes `link` (a Windows path) a second name of the existing file `existing`: a hard link,
  // which no reading of the two paths' text can tell.
  virtual bool hard_link(const std::string& existing, const std::string& link) = 0;
  // Makes `link` (a Windows path) a symbolic link to `target` (a path relative to the link's
  // folder); false when the system cannot make one (Wine before 9, a platform without links).
  virtual bool symbolic_link(const std::string& target, const std::string& link) = 0;
  // Runs a second process that creates the named mutex and reports whether it already existed.
  virtual bool mutex_exists_for_other_process(const std::string& name) = 0;
  // Where the two implementations are known to differ (e.g. Wine's free-space figures), a test
  // asks which one it runs against.
  virtual bool is_wine() = 0;
  virtual bool keeps(Feature) { return true; }
};

std::unique_ptr<ContractEnv> make_contract_env();

}  // namespace mk::contract
