/*
 * Turns each mutex name into a lock file in one runtime folder and holds it with a non-blocking
 * exclusive flock() for as long as some handle in this process owns it. create looks first at the
 * names given to add_existing, then at the locks this process already holds (one descriptor shared
 * through a count), and only then tries the file. close lowers that count and closes the
 * descriptor at zero, which lets other processes take the name. A handle records its name and
 * whether it owns, so a handle to a mutex held elsewhere never touches a lock.
 */
#include "platform/host/named_mutexes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace mk::host {
namespace {

namespace fs = std::filesystem;

fs::path default_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty value counts as unset and falls through to /tmp, where the uid in the folder name
  // keeps users apart.
  if (runtime && *runtime) return fs::path(runtime) / "merakon-mutex";
  return fs::path("/tmp") / ("merakon-mutex-" + std::to_string(::getuid()));
}

// Any name becomes one plain file name: bytes outside [A-Za-z0-9._-] as %XX, so that distinct
// names stay distinct and none reaches outside the folder ("Global\x", "..", "a/b").
std::string file_name_for(const std::string& name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // '%' is escaped as well, so an escape never collides with plain text; '.' is plain only after
    // the first character, so ".." becomes "%2E..lock" and "Global\x" becomes "Global%5Cx.lock".
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                       (b >= '0' && b <= '9') || b == '_' || b == '-' || (b == '.' && !out.empty());
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  }
  return out + ".lock";
}

}  // namespace

NamedMutexes::NamedMutexes() : folder_(default_folder()) {}

NamedMutexes::~NamedMutexes() {
  // Closing the descriptors releases every flock this process still holds.
  for (auto& [name, owned] : owned_) ::close(owned.fd);
}

NamedMutexes::Lock NamedMutexes::try_lock(const std::string& name, int& fd) {
  fd = -1;
  std::error_code ec;
  // A failure here is left to open() below, which then fails and reports Lock::failed.
  fs::create_directories(folder_, ec);
  const fs::path file = folder_ / file_name_for(name);
  // The file stays after the lock is released, so its existence says nothing; only flock decides.
  // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
  const int opened = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (opened < 0) return Lock::failed;
  int rc = 0;
  // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK instead of waiting;
  // a signal only causes a retry.
  do rc = ::flock(opened, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // errno is read before close(), which may change it.
    const bool busy = errno == EWOULDBLOCK;
    ::close(opened);
    return busy ? Lock::held_elsewhere : Lock::failed;
  }
  fd = opened;
  return Lock::taken;
}

MutexResult NamedMutexes::create(const std::string& name) {
  MutexResult result;
  if (name.empty()) {  // an unnamed mutex: never shared, never existing before
    result.handle = next_handle_++;
    handles_[result.handle] = Handle{};
    return result;
  }
  Handle handle{name, false};
  if (simulated_.count(name) != 0) {
    result.already_existed = true;
  } else if (auto it = owned_.find(name); it != owned_.end()) {
    // A second open of the file here would meet this process's own flock as held elsewhere, so
    // further creates share the descriptor and report the name as existing.
    ++it->second.handles;
    handle.owner = true;
    result.already_existed = true;
  } else {
    int fd = -1;
    switch (try_lock(name, fd)) {
      case Lock::taken:
        owned_[name] = Owned{fd, 1};
        handle.owner = true;
        break;
      case Lock::held_elsewhere: result.already_existed = true; break;
      // No handle is recorded; the result stays as default-constructed.
      case Lock::failed: return result;
    }
  }
  result.handle = next_handle_++;
  handles_[result.handle] = std::move(handle);
  return result;
}

void NamedMutexes::close(MutexHandle m) {
  const auto it = handles_.find(m);
  if (it == handles_.end()) return;
  if (it->second.owner) {
    const auto owned = owned_.find(it->second.name);
    // Only owner handles counted towards owned_; the lock ends with the last of them.
    if (owned != owned_.end() && --owned->second.handles == 0) {
      ::close(owned->second.fd);
      owned_.erase(owned);
    }
  }
  handles_.erase(it);
}

}  // namespace mk::host
