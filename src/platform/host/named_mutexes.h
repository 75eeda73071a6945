// Named mutexes that exclude other processes as well: a name is a lock file in a runtime folder,
// held with flock() while this process owns the mutex, so the system releases it when the process
// ends, however it ends. Names compare with case, as Windows names of kernel objects do.
// Unlike Windows, a handle to a mutex that another process owned keeps nothing alive.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/platform.h"

namespace mk::host {

class NamedMutexes {
 public:
  NamedMutexes();  // the runtime folder: $XDG_RUNTIME_DIR/merakon-mutex or /tmp/merakon-mutex-<uid>
  ~NamedMutexes();
  NamedMutexes(const NamedMutexes&) = delete;
  NamedMutexes& operator=(const NamedMutexes&) = delete;

  // Lock files go here from now on; processes that are to exclude each other share the folder.
  void set_folder(std::filesystem::path folder) { folder_ = std::move(folder); }
  const std::filesystem::path& folder() const { return folder_; }

  MutexResult create(const std::string& name);
  void close(MutexHandle m);
  // A mutex that some other program holds, as far as this process can tell.
  void add_existing(const std::string& name) { simulated_.insert(name); }

 private:
  struct Owned {
    int fd = -1;
    int handles = 0;
  };
  struct Handle {
    std::string name;
    bool owner = false;  // counts towards owned_[name].handles
  };

  enum class Lock { taken, held_elsewhere, failed };
  Lock try_lock(const std::string& name, int& fd);

  std::filesystem::path folder_;
  std::map<std::string, Owned> owned_;
  std::map<MutexHandle, Handle> handles_;
  std::set<std::string> simulated_;
  MutexHandle next_handle_ = 1;
};

}  // namespace mk::host
