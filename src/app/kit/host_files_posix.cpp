// POSIX only: the primitives of the kit's host file access (host_files_native.h) over file
// descriptors. Outputs and the folders below an output folder are reached relative to an open
// folder (openat and friends), so that a link placed on the way is refused rather than followed.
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

bool NativeHandle::close() {
  if (raw_ < 0) return true;
  const int result = ::close(raw_);
  raw_ = -1;
  return result == 0;
}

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

native::Moved moved(int from_fd, const char* from, int to_fd, const char* to, bool replace) {
  const int code = replace ? (::renameat(from_fd, from, to_fd, to) == 0 ? 0 : errno)
                           : rename_no_replace(from_fd, from, to_fd, to);
  if (code == 0) return native::Moved::done;
  errno = code;
  return code == EEXIST ? native::Moved::target_exists : native::Moved::failed;
}

int fd_of(native::FolderAt folder) { return folder.handle->get(); }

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

std::unique_ptr<NativeHandle> native::open_input(const fs::path& path, std::uint64_t& size,
                                                 std::string& error) {
  // Non-blocking, so that a pipe put in the file's place since the check cannot block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = system_error("cannot open");
    return nullptr;
  }
  auto file = std::make_unique<NativeHandle>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "is no regular file (a device, pipe or socket); refused";
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  size = static_cast<std::uint64_t>(st.st_size);
  return file;
}

std::optional<std::size_t> native::read(NativeHandle& file, MutableBytes out) {
  for (;;) {
    const ssize_t n = ::read(file.get(), out.data(), out.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::nullopt;
  }
}

bool native::seek(NativeHandle& file, std::uint64_t position) {
  return ::lseek(file.get(), static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool native::write(NativeHandle& file, Bytes bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR)
      return false;
  }
  return true;
}

bool native::open_output_folder(const fs::path& folder, fs::path& path,
                                std::unique_ptr<NativeHandle>& handle, std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = system_error("cannot open the folder");
    return false;
  }
  path = folder;
  handle = std::make_unique<NativeHandle>(fd);
  return true;
}

std::optional<std::string> OutputFolder::existing(std::string_view name) const {
  return entry_in(handle_->get(), name);
}

std::unique_ptr<NativeHandle> native::another_handle(const NativeHandle* folder) {
  return std::make_unique<NativeHandle>(::dup(folder->get()));
}

bool native::make_folder(FolderAt folder, const std::string& name) {
  return ::mkdirat(fd_of(folder), name.c_str(), 0777) == 0 || errno == EEXIST;
}

native::Entered native::enter_folder(FolderAt folder, const std::string& name,
                                     std::unique_ptr<NativeHandle>& handle) {
  const int fd =
      ::openat(fd_of(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    handle = std::make_unique<NativeHandle>(fd);
    return Entered::folder;
  }
  const int code = errno;
  struct stat st {};
  if (::fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    return Entered::link;
  if (code == ENOTDIR) return Entered::file;
  errno = code;
  return Entered::failed;
}

bool native::is_folder(FolderAt folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

native::Fresh native::create_new_file(FolderAt folder, const std::string& name,
                                      std::unique_ptr<NativeHandle>& file) {
  const int fd = ::openat(fd_of(folder), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? Fresh::name_taken : Fresh::failed;
  file = std::make_unique<NativeHandle>(fd);
  return Fresh::done;
}

void native::remove_file(FolderAt folder, const std::string& name) {
  ::unlinkat(fd_of(folder), name.c_str(), 0);
}

native::Moved native::rename_in(FolderAt folder, const std::string& from, const std::string& to,
                                bool replace) {
  return moved(fd_of(folder), from.c_str(), fd_of(folder), to.c_str(), replace);
}

native::Moved native::move_into(const fs::path& from, FolderAt folder, const std::string& to,
                                bool replace) {
  return moved(AT_FDCWD, from.c_str(), fd_of(folder), to.c_str(), replace);
}

bool OutputFolder::remove_file(const std::string& name, std::string& error) const {
  struct stat st {};
  const int dir = handle_->get();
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
  const int dir = handle_->get();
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

fs::path native::as_compared(const fs::path& path) { return path; }

// A folder whose lock is taken belongs to a live process; one that cannot be opened (another
// user's) is left alone.
void native::remove_stale_work_folders(const fs::path& base) {
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (is_work_folder_name(e->d_name)) names.emplace_back(e->d_name);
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

native::Fresh native::make_work_folder(const fs::path& base, fs::path& path,
                                       std::unique_ptr<NativeHandle>& lock,
                                       std::string& error) {
  std::string pattern = (base / (std::string(work_folder_prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    error = system_error("cannot create a work folder in " + shown(base));
    return Fresh::failed;
  }
  const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Fresh::name_taken;  // removed as stale before it was locked
    error = system_error("cannot open the work folder " + pattern);
    ::rmdir(pattern.c_str());
    return Fresh::failed;
  }
  auto held = std::make_unique<NativeHandle>(fd);
  // A file system without locks leaves the folder unlocked, and every other one there as well:
  // none of them is then taken for stale.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Another process's removal of stale folders may have taken it between mkdtemp and flock.
  struct stat locked {};
  struct stat named {};
  if (::fstat(fd, &locked) != 0 || ::lstat(pattern.c_str(), &named) != 0 ||
      locked.st_ino != named.st_ino || locked.st_dev != named.st_dev)
    return Fresh::name_taken;
  path = pattern;
  lock = std::move(held);
  return Fresh::done;
}

void native::unlock_for_removal(NativeHandle&) {}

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
