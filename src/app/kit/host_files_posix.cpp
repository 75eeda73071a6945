// POSIX only: the kit's host file access over file descriptors. Outputs and the folders below an
// output folder are reached relative to an open folder (openat and friends), so that a link
// placed on the way is refused rather than followed.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "app/kit/host_files.h"
#include "app/kit/host_files_native.h"
#include "text/cp1252.h"

namespace mk::kit {

class NativeHandle {
 public:
  explicit NativeHandle(int fd) : fd_(fd) {}
  ~NativeHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  NativeHandle(const NativeHandle&) = delete;
  NativeHandle& operator=(const NativeHandle&) = delete;
  int fd() const { return fd_; }
  // Closes now; the system's message when that fails.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

namespace {

std::string with_errno(std::string_view what, int code) {
  return std::string(what) + ": " + std::strerror(code);
}

// The name as Windows compares it, for names that code page 1252 can hold.
std::optional<std::string> folded(std::string_view utf8) {
  bool lossless = true;
  std::string cp1252 = utf8_to_cp1252(utf8, &lossless);
  if (!lossless) return std::nullopt;
  return cp1252_upper(cp1252);
}

std::optional<std::string> entry_in(int folder_fd, std::string_view name) {
  struct stat st {};
  const std::string exact(name);
  if (::fstatat(folder_fd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  const auto key = folded(name);
  if (!key) return std::nullopt;
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view candidate = e->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (folded(candidate) == key) {
      found = std::string(candidate);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Renames within or between open folders without replacing anything that is there.
int rename_no_replace(int from_fd, const char* from, int to_fd, const char* to) {
  if (::renameat2(from_fd, from, to_fd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name fails when the target exists.
  if (::linkat(from_fd, from, to_fd, to, 0) != 0) return errno;
  ::unlinkat(from_fd, from, 0);
  return 0;
}

}  // namespace

std::string system_error(std::string_view what) { return with_errno(what, errno); }

bool is_regular_input(const fs::path& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = with_errno("cannot open", errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "is no regular file (a device, pipe or socket); refused";
    return false;
  }
  return true;
}

bool InputFile::open(const fs::path& path) {
  error_.clear();
  if (!is_regular_input(path, error_)) return false;
  // Non-blocking, so that a pipe put in the file's place since the check cannot block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error_ = system_error("cannot open");
    return false;
  }
  handle_ = std::make_unique<NativeHandle>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = "is no regular file (a device, pipe or socket); refused";
    handle_.reset();
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  size_ = static_cast<std::uint64_t>(st.st_size);
  position_ = 0;
  return true;
}

std::size_t InputFile::read(MutableBytes out) {
  if (!handle_ || failed() || out.empty()) return 0;
  for (;;) {
    const ssize_t n = ::read(handle_->fd(), out.data(), out.size());
    if (n >= 0) {
      position_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) {
      error_ = system_error("cannot read");
      return 0;
    }
  }
}

// What needs the handle's whole type.
InputFile::InputFile() = default;
InputFile::~InputFile() = default;
OutputFolder::OutputFolder() = default;
OutputFolder::OutputFolder(OutputFolder&&) noexcept = default;
OutputFolder& OutputFolder::operator=(OutputFolder&&) noexcept = default;
OutputFolder::~OutputFolder() = default;

bool native::seek(NativeHandle& file, std::uint64_t position) {
  return ::lseek(file.fd(), static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::optional<OutputFolder> OutputFolder::open(const fs::path& folder, std::string& error) {
  if (native::removal_begun()) {
    error = "the kit is being interrupted";
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error =
        ec ? "cannot create the folder: " + ec.message() : system_error("cannot open the folder");
    return std::nullopt;
  }
  OutputFolder out;
  out.path_ = folder;
  out.handle_ = std::make_unique<NativeHandle>(fd);
  return out;
}

std::optional<std::string> OutputFolder::existing(std::string_view name) const {
  return entry_in(handle_->fd(), name);
}

std::optional<OutputFolder> OutputFolder::below(std::span<const std::string> names,
                                                bool only_existing, std::string& error) const {
  error.clear();
  OutputFolder current;
  current.path_ = path_;
  current.handle_ = std::make_unique<NativeHandle>(::dup(handle_->fd()));
  for (const std::string& name : names) {
    auto actual = current.existing(name);
    if (!actual) {
      if (only_existing) return std::nullopt;
      if (::mkdirat(current.handle_->fd(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        error = shown(current.path_ / host_path(name)) + ": " + system_error("cannot create");
        return std::nullopt;
      }
      actual = current.existing(name).value_or(name);
    }
    const int fd = ::openat(current.handle_->fd(), actual->c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const fs::path next = current.path_ / host_path(*actual);
    if (fd < 0) {
      const int code = errno;
      struct stat st {};
      const bool link =
          ::fstatat(current.handle_->fd(), actual->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode);
      error = shown(next) + ": " +
              (link              ? std::string("is a link; nothing is written through it")
               : code == ENOTDIR ? std::string("is a file, not a folder")
                                 : with_errno("cannot open the folder", code));
      return std::nullopt;
    }
    current.handle_ = std::make_unique<NativeHandle>(fd);
    current.path_ = next;
  }
  return current;
}

OutputFile::OutputFile(const OutputFolder& folder, std::string name, bool replace)
    : folder_(folder), folder_path_(folder.path()), name_(std::move(name)), replace_(replace) {
  const int dir = folder_.handle_->fd();
  if (auto actual = folder_.existing(name_)) {
    name_ = *actual;
    struct stat st {};
    if (::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      error_ = "is a folder";
      return;
    }
    if (!replace_) {
      error_ = native::exists_message;
      return;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    work_name_ = name_ + "." + native::random_suffix() + ".part";
    const int fd = ::openat(dir, work_name_.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = std::make_unique<NativeHandle>(fd);
      return;
    }
    if (errno != EEXIST) break;
  }
  error_ = system_error("cannot create");
  work_name_.clear();
}

OutputFile::~OutputFile() {
  if (committed_ || work_name_.empty()) return;
  handle_.reset();
  ::unlinkat(folder_.handle_->fd(), work_name_.c_str(), 0);
}

void OutputFile::flush() {
  std::size_t done = 0;
  while (error_.empty() && done < buffer_.size()) {
    const ssize_t n = ::write(handle_->fd(), buffer_.data() + done, buffer_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      error_ = system_error("cannot write");
    }
  }
  buffer_.clear();
}

bool OutputFile::commit() {
  if (!is_open()) return false;
  flush();
  if (!error_.empty()) return false;
  if (handle_->close() != 0) {
    error_ = system_error("cannot write");
    return false;
  }
  const int dir = folder_.handle_->fd();
  const int code = replace_
                       ? (::renameat(dir, work_name_.c_str(), dir, name_.c_str()) == 0 ? 0 : errno)
                       : rename_no_replace(dir, work_name_.c_str(), dir, name_.c_str());
  if (code != 0) {
    error_ = code == EEXIST ? std::string(native::exists_message)
                            : with_errno("cannot move it into place", code);
    return false;
  }
  committed_ = true;
  return true;
}

bool OutputFolder::adopt(const fs::path& from, const std::string& name, bool replace,
                         std::string& error) const {
  const std::string target = existing(name).value_or(name);
  const int dir = handle_->fd();
  if (replace && ::renameat(AT_FDCWD, from.c_str(), dir, target.c_str()) == 0) return true;
  const int code = replace ? errno : rename_no_replace(AT_FDCWD, from.c_str(), dir, target.c_str());
  if (code == 0) return true;
  error = code == EEXIST ? std::string(native::exists_message)
                         : with_errno("cannot move it there", code);
  return false;
}

bool OutputFolder::remove_file(const std::string& name, std::string& error) const {
  struct stat st {};
  const int dir = handle_->fd();
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    error = "is a folder; the kit removes no folder";
    return false;
  }
  if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  error = system_error("cannot remove it");
  return false;
}

bool OutputFolder::respell(const std::string& from, const std::string& to,
                           std::string& error) const {
  const int dir = handle_->fd();
  int code = rename_no_replace(dir, from.c_str(), dir, to.c_str());
  // A file system that ignores case itself finds `to` there already: it is `from`.
  struct stat a {};
  struct stat b {};
  if (code == EEXIST && ::fstatat(dir, from.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstatat(dir, to.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_ino == b.st_ino &&
      a.st_dev == b.st_dev)
    code = ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
  if (code == 0) return true;
  error = with_errno("cannot rename it " + to, code);
  return false;
}

bool path_lies_within(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  const fs::path relative = p.lexically_relative(f);
  return !relative.empty() && *relative.begin() != "..";
}

namespace {

// Removes the work folders in `base` that no process holds any more. A folder whose lock is taken
// belongs to a live process; one that cannot be opened (another user's) is left alone.
void remove_stale_work_folders(const fs::path& base) {
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (native::is_work_folder_name(e->d_name)) names.emplace_back(e->d_name);
  for (const std::string& name : names) {
    const int fd =
        ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // The lock is held while the folder goes, so that no one makes it theirs in between.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ec;
      fs::remove_all(base / name, ec);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

WorkFolder::WorkFolder(const fs::path& parent) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
  if (ec) {
    error_ = ec.message();
    return;
  }
  remove_stale_work_folders(base);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string pattern = (base / (std::string(native::work_folder_prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      error_ = system_error("cannot create a work folder in " + shown(base));
      return;
    }
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // removed as stale before it was locked: another name
      error_ = system_error("cannot open the work folder " + pattern);
      ::rmdir(pattern.c_str());
      return;
    }
    auto lock = std::make_unique<NativeHandle>(fd);
    // A file system without locks leaves the folder unlocked, and every other one there as well:
    // none of them is then taken for stale.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another process's removal of stale folders may have taken it between mkdtemp and flock.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(pattern.c_str(), &named) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev)
      continue;
    path_ = pattern;
    lock_ = std::move(lock);
    native::track(this);
    return;
  }
  error_ = "cannot create a work folder in " + shown(base) + ": every name was taken";
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  native::untrack(this);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void remove_live_work_folders() {
  for (WorkFolder* folder : native::begin_removal()) native::remove_while_written(folder->path_);
}

// No signal handler: the signals are blocked in every thread and taken by one thread of their
// own with sigwait, so that the removal runs as ordinary code (locks, allocation, the file
// system), never inside a handler where only async-signal-safe calls are allowed. The thread then
// lets the signal end the process as it would have without the kit's help (exit status 128 + n
// for the shell).
void remove_work_folders_on_interrupt() {
  sigset_t signals;
  sigemptyset(&signals);
  bool any = false;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&signals, sig);
      any = true;
    }
  }
  if (!any || ::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([signals] {
    int sig = 0;
    while (::sigwait(&signals, &sig) != 0) {
    }
    remove_live_work_folders();
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
  }).detach();
}

bool is_hidden_entry(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.starts_with('.');
}

}  // namespace mk::kit
