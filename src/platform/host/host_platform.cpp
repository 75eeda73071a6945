/*
 * Carries out the Platform calls on a POSIX host. A path call resolves the program's path through
 * the drive table, walks the drive's host folder with host::locate, and derives a folded key that
 * every table here uses: locks, open files and stored attribute bits. Opening goes through
 * open_drive_file, which applies the Windows refusals, and then open_host_file, which opens the
 * descriptor and registers it in files_ under a handle number. Reads and writes then go to the
 * handle's own position. Each errno becomes an io code through code_for_errno.
 */
#include "platform/host/host_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/host/host_tree.h"
#include "platform/io_codes.h"
#include "platform/name_pattern.h"
#include "text/cp1252.h"

namespace mk {
namespace {

namespace fs = std::filesystem;

// Only these three bits are kept in memory; set_attributes masks off anything else it is given,
// such as directory or archive.
constexpr std::uint32_t kept_bits = attr::hidden | attr::system | attr::read_only;
// Seconds from 1601-01-01 (the FileTime epoch) to 1970-01-01.
constexpr std::int64_t epoch_gap_seconds = 11644473600;
// A FileTime tick is 100 ns. So Unix time 0 is 11644473600 * 10^7 = 116444736000000000 ticks.
constexpr std::int64_t ticks_per_second = 10'000'000;
// Caps each single pread or pwrite at 1 GiB. read returns at most this much per call, and write
// loops over larger counts.
constexpr std::size_t max_transfer = std::size_t{1} << 30;

// Maps an errno to the Windows-style io code that the callers return. Any value not listed, EIO
// among them, becomes medium_error.
int code_for_errno(int e) {
  switch (e) {
    case ENOENT: return io::file_not_found;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return io::path_not_found;
    case EACCES: case EPERM: case EISDIR: return io::access_denied;
    case EROFS: return io::write_protected;
    case ENOSPC: case EDQUOT: case EFBIG: return io::disk_full;
    case EMFILE: case ENFILE: return io::too_many_open_files;
    case EBUSY: case ETXTBSY: return io::sharing_violation;
    case EEXIST: return io::already_exists;
    case EBADF: return io::invalid_handle;
    case ENXIO: case ENODEV: case ENOMEDIUM: return io::not_ready;
    default: return io::medium_error;  // EIO and whatever else the medium reports
  }
}

// Turns the modification time into ticks. For example, 1 s and 500 ns after 1970 give (1 +
// 11644473600) * 10^7 + 500 / 100 = 116444736010000005.
FileTime file_time_of(const struct stat& st) {
  return (static_cast<std::int64_t>(st.st_mtim.tv_sec) + epoch_gap_seconds) * ticks_per_second +
         st.st_mtim.tv_nsec / 100;
}

// stat follows symbolic links, so callers see the link's target and not the link itself.
bool stat_of(const fs::path& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

bool is_regular(const fs::path& p) {
  struct stat st {};
  return stat_of(p, st) && S_ISREG(st.st_mode);
}

// lstat does not follow the link, so a link's own type is what gets tested here.
bool is_symbolic_link(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// One resolved path: the full drive path, whether the text ended in a separator, the host entry it
// names, and the folded key for the sharing and attribute tables.
struct HostPlatform::Target {
  winpath::FullPath full;
  bool trailing_separator = false;
  host::Located at;
  std::string key;
};

// Closes every descriptor still registered, that is, the handles the program never closed.
HostPlatform::~HostPlatform() {
  for (auto& [handle, file] : files_) ::close(file.fd);
}

// ----- set-up

void HostPlatform::map_drive(char letter, fs::path folder) {
  // index is negative for anything but a letter. Storage is indexed by the upper-case letter, so
  // 'c' and 'C' share one slot.
  const int i = DriveTable::index(letter);
  if (i < 0) return;
  drives_.add(letter, true);
  storage_[static_cast<char>('A' + i)].folder = std::move(folder);
}

void HostPlatform::add_drive_without_medium(char letter) {
  const int i = DriveTable::index(letter);
  if (i < 0) return;
  drives_.add(letter, false);
  // A drive without a medium keeps no folder and no free-space override.
  storage_[static_cast<char>('A' + i)] = DriveStorage{};
}

void HostPlatform::remove_drive(char letter) {
  const int i = DriveTable::index(letter);
  if (i < 0) return;
  drives_.remove(letter);
  storage_[static_cast<char>('A' + i)] = DriveStorage{};
}

// Works whether or not the drive is mapped; the figure is only read by free_bytes.
void HostPlatform::set_free_bytes(char letter, std::optional<std::int64_t> bytes) {
  const int i = DriveTable::index(letter);
  if (i >= 0) storage_[static_cast<char>('A' + i)].free_override = bytes;
}

// The entry must exist, but it may be a folder. The new bits replace earlier stored ones rather
// than adding to them.
int HostPlatform::set_attributes(const std::string& path, std::uint32_t bits) {
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (!t.at.exists) return io::file_not_found;
  return store_bits(t, bits & kept_bits);
}

// Records the entry's device and inode with the bits. entry_attributes applies them only while the
// same host file stands under the key. A failed stat stores nothing.
int HostPlatform::store_bits(const Target& t, std::uint32_t bits) {
  struct stat st {};
  if (!stat_of(t.at.path, st)) return code_for_errno(errno);
  stored_attributes_[t.key] = StoredBits{bits, static_cast<std::uint64_t>(st.st_dev),
                                         static_cast<std::uint64_t>(st.st_ino)};
  return io::ok;
}

// Resolves the path without walking the host folder, so the file need not exist. Locking a name
// twice has no further effect.
int HostPlatform::lock_file(const std::string& path) {
  winpath::FullPath full;
  if (const int code = drives_.resolve(path, false, full); code != io::ok) return code;
  locked_.insert(sharing_key(full));
  return io::ok;
}

// ----- paths

int HostPlatform::find_target(const std::string& path, Target& t) {
  // resolve turns relative and drive-relative text into a full path and notes a trailing
  // separator.
  if (const int code = drives_.resolve(path, false, t.full, &t.trailing_separator);
      code != io::ok)
    return code;
  // locate gives path_not_found for a missing folder on the way. A missing last component is not
  // an error: the entry is marked as absent, which lets create and make_folder go on.
  t.at = host::locate(storage_[t.full.drive].folder, t.full.parts);
  // The key is built from the path text and not from the host file, so locks and sharing also
  // cover names that do not exist yet.
  t.key = sharing_key(t.full);
  return t.at.code;
}

// Returns 0 when stat fails. For example, a file with mode 0444 and stored hidden bits for the
// same inode gives archive | read_only | hidden.
std::uint32_t HostPlatform::entry_attributes(const std::string& key, const fs::path& p) const {
  struct stat st {};
  if (!stat_of(p, st)) return 0;
  std::uint32_t bits = S_ISDIR(st.st_mode) ? attr::directory : attr::archive;
  // No write permission for owner, group or others counts as read-only.
  if ((st.st_mode & 0222) == 0) bits |= attr::read_only;
  const auto it = stored_attributes_.find(key);
  if (it != stored_attributes_.end() && it->second.device == static_cast<std::uint64_t>(st.st_dev) &&
      it->second.inode == static_cast<std::uint64_t>(st.st_ino))
    bits |= it->second.bits;
  return bits;
}

// ----- files

int HostPlatform::open_file(const std::string& path, OpenMode mode, FileHandle& out) {
  return open_drive_file(path, mode, Linked::followed, out);
}

int HostPlatform::open_own_file(const std::string& path, OpenMode mode, FileHandle& out) {
  return open_drive_file(path, mode, Linked::refused, out);
}

int HostPlatform::open_drive_file(const std::string& path, OpenMode mode, Linked linked,
                                  FileHandle& out) {
  out = no_handle;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  // An empty parts list is the drive's root, which cannot be opened as a file.
  if (t.full.parts.empty() || t.at.is_folder) return io::access_denied;
  // The drive's tree follows a link that stays inside the drive; the program's own file is none.
  if (linked == Linked::refused && t.at.exists && is_symbolic_link(t.at.path))
    return io::access_denied;
  // Tested after the folder and link checks, so "x\" naming a folder gives access_denied rather
  // than invalid_name.
  if (t.trailing_separator) return io::invalid_name;
  // Only create makes a missing file; every other mode needs it to exist.
  if (!t.at.exists && mode != OpenMode::create) return io::file_not_found;
  const bool writing = opens_for_writing(mode);
  // A file about to be created has no bits, so the read-only, hidden and system refusals below
  // cannot apply to it.
  const std::uint32_t bits = t.at.exists ? entry_attributes(t.key, t.at.path) : 0;
  // Sharing is checked before read-only, so a locked read-only file reports sharing_violation.
  if ((writing && locked_.count(t.key) != 0) || files_.blocks_open(t.key, mode))
    return io::sharing_violation;
  if (writing && (bits & attr::read_only) != 0) return io::access_denied;
  if (mode == OpenMode::create && (bits & (attr::hidden | attr::system)) != 0)
    return io::access_denied;  // as CreateFile does for CREATE_ALWAYS without those bits

  // Only regular files are opened. A pipe, a device or a socket in the tree would hold the
  // program up for good or swallow what it writes; Windows cannot open such a name as a file
  // either. The test before the open spares the entry the open's side effects; open_host_file
  // catches an entry replaced in between.
  if (t.at.exists && !is_regular(t.at.path)) return io::access_denied;
  // The key travels with the handle so that later sharing, delete and rename checks can find this
  // open.
  return open_host_file(t.at.path, mode, linked, t.key, out);
}

// O_NONBLOCK keeps the open of a pipe or a device from waiting; fstat then refuses anything
// that is not a regular file. A file that must not be reached through a link is opened with
// O_NOFOLLOW, and emptied only once fstat has shown it to have this one name: O_TRUNC would
// empty a hard link's other names before anything could be asked.
int HostPlatform::open_host_file(const fs::path& file, OpenMode mode, Linked linked,
                                 std::string key, FileHandle& out) {
  const bool own = linked == Linked::refused;
  // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (own ? O_NOFOLLOW : 0);
  switch (mode) {
    case OpenMode::read_only:
    case OpenMode::read_renamable: flags |= O_RDONLY; break;
    case OpenMode::write_only: flags |= O_WRONLY; break;
    case OpenMode::read_write: flags |= O_RDWR; break;
    // Only a followed open truncates at open time; an own file is emptied further down, after
    // fstat.
    case OpenMode::create: flags |= O_RDWR | O_CREAT | (own ? 0 : O_TRUNC); break;
  }
  // 0666 is reduced by the process umask for a newly created file.
  const int fd = ::open(file.c_str(), flags, 0666);
  if (fd < 0) {
    // ENXIO: a pipe without a reader, or a device without its hardware; a file never gives it.
    // ELOOP under O_NOFOLLOW: the name is a symbolic link.
    if (errno == ENXIO || (own && errno == ELOOP)) return io::access_denied;
    return code_for_errno(errno);
  }
  struct stat st {};
  // Anything that is not a regular file is refused here even when it slipped past the check in
  // open_drive_file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (own && st.st_nlink > 1)) {
    ::close(fd);
    return io::access_denied;
  }
  if (own && mode == OpenMode::create && ::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return code_for_errno(e);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // files_.add takes a number from handles_ for the new handle, and the OpenFile keeps the
  // descriptor and the sharing key.
  out = files_.add(handles_, OpenFile{{mode, std::move(key)}, fd});
  return io::ok;
}

// Makes one pread at the handle's position, so a short count is possible, and 0 means the end of
// the file. EINTR is retried, and the position advances by the bytes read.
int HostPlatform::read(FileHandle f, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  OpenFile* const open = files_.find(f);
  if (!open) return io::invalid_handle;
  if (!open->readable) return io::access_denied;
  OpenFile& file = *open;
  const std::size_t want = count < max_transfer ? count : max_transfer;
  ssize_t n = 0;
  do n = ::pread(file.fd, buffer, want, static_cast<off_t>(file.position));
  while (n < 0 && errno == EINTR);
  if (n < 0) return code_for_errno(errno);
  done = static_cast<std::size_t>(n);
  file.position += done;
  return io::ok;
}

// Loops until all of count is written, retrying EINTR. A pwrite that writes nothing is reported as
// disk_full. Bytes already written stay counted in done and in the position.
int HostPlatform::write(FileHandle f, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  OpenFile* const open = files_.find(f);
  if (!open) return io::invalid_handle;
  if (!open->writable) return io::access_denied;
  OpenFile& file = *open;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (done < count) {
    const std::size_t left = count - done;
    const std::size_t want = left < max_transfer ? left : max_transfer;
    const ssize_t n = ::pwrite(file.fd, bytes + done, want, static_cast<off_t>(file.position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return code_for_errno(errno);  // what was written before stays counted
    if (n == 0) return io::disk_full;
    done += static_cast<std::size_t>(n);
    file.position += static_cast<std::size_t>(n);
  }
  return io::ok;
}

// Stores the position only, with no system call. An offset past the end is accepted: a read there
// gives 0 bytes, and a write extends the file. Anything above off_t's maximum cannot be passed to
// pread, so it gives negative_seek.
int HostPlatform::seek(FileHandle f, std::uint64_t offset) {
  OpenFile* const file = files_.find(f);
  if (!file) return io::invalid_handle;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return io::negative_seek;
  file->position = offset;
  return io::ok;
}

// fstat reports the current size, including writes made through this handle.
int HostPlatform::file_size(FileHandle f, std::uint64_t& out) {
  out = 0;
  const OpenFile* const file = files_.find(f);
  if (!file) return io::invalid_handle;
  struct stat st {};
  if (::fstat(file->fd, &st) != 0) return code_for_errno(errno);
  out = static_cast<std::uint64_t>(st.st_size);
  return io::ok;
}

int HostPlatform::close_file(FileHandle f) {
  const OpenFile* const file = files_.find(f);
  if (!file) return io::invalid_handle;
  const int rc = ::close(file->fd);
  // errno is saved before erase, which could change it.
  const int e = errno;
  // The handle is removed even when close fails, so a second close_file gives invalid_handle.
  files_.erase(f);
  // EINTR is reported as success.
  return rc == 0 || e == EINTR ? io::ok : code_for_errno(e);
}

int HostPlatform::flush_file(FileHandle f) {
  const OpenFile* const file = files_.find(f);
  if (!file) return io::invalid_handle;
  int rc = 0;
  // fsync is retried as long as it is interrupted.
  do rc = ::fsync(file->fd);
  while (rc != 0 && errno == EINTR);
  // A file system that keeps nothing to write through (EINVAL) has it on the medium already.
  return rc == 0 || errno == EINVAL ? io::ok : code_for_errno(errno);
}

// Checks run in order: existence, not a folder or root, locks and open handles, then read-only.
int HostPlatform::delete_file(const std::string& path) {
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (!t.at.exists) return io::file_not_found;
  if (t.full.parts.empty() || t.at.is_folder) return io::access_denied;
  if (locked_.count(t.key) != 0 || files_.blocks_delete(t.key)) return io::sharing_violation;
  if ((entry_attributes(t.key, t.at.path) & attr::read_only) != 0) return io::access_denied;
  if (::unlink(t.at.path.c_str()) != 0) return code_for_errno(errno);
  // After the unlink, the open-file table learns of the deletion, and the stored bits are dropped
  // so that a new file under this name starts plain.
  files_.deleted(t.key);
  stored_attributes_.erase(t.key);
  return io::ok;
}

// The source must be an existing file. The target may be missing or an existing file, but never a
// folder or a drive root.
int HostPlatform::rename_file(const std::string& from, const std::string& to) {
  Target source;
  if (const int code = find_target(from, source); code != io::ok) return code;
  if (!source.at.exists) return io::file_not_found;
  if (source.full.parts.empty() || source.at.is_folder) return io::access_denied;
  Target target;
  if (const int code = find_target(to, target); code != io::ok) return code;
  // Compared before the target's name is checked, so a move to another drive reports
  // not_same_device first.
  if (target.full.drive != source.full.drive) return io::not_same_device;
  if (target.full.parts.empty() || target.trailing_separator) return io::invalid_name;
  if (target.at.is_folder) return io::access_denied;
  // A pipe or a device is no file Windows would have: refused as open_file refuses it.
  if (!is_regular(source.at.path) || (target.at.exists && !is_regular(target.at.path)))
    return io::access_denied;
  if (locked_.count(source.key) != 0 || locked_.count(target.key) != 0 ||
      files_.blocks_rename(source.key, target.key))
    return io::sharing_violation;
  // Both names lead to the same file: at most the case would change, which nothing here sees.
  if (target.key == source.key) return io::ok;
  if (target.at.exists && (entry_attributes(target.key, target.at.path) & attr::read_only) != 0)
    return io::access_denied;
  const fs::path& new_path = target.at.path;
  // rename replaces an existing target in one step.
  if (::rename(source.at.path.c_str(), new_path.c_str()) != 0) return code_for_errno(errno);
  // Open handles follow the file to its new key.
  files_.renamed(source.key, target.key);
  // Stored bits move with the file. If the source had none, the target's old bits are dropped,
  // because that file was replaced.
  const auto bits = stored_attributes_.find(source.key);
  if (bits != stored_attributes_.end()) {
    const StoredBits moved = bits->second;
    stored_attributes_.erase(bits);
    stored_attributes_[target.key] = moved;
  } else {
    stored_attributes_.erase(target.key);
  }
  // The new name reaches the medium before the caller goes on (MOVEFILE_WRITE_THROUGH).
  const int folder = ::open(new_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // When the folder cannot be opened, the sync is skipped; the rename has already succeeded.
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return io::ok;
}

// The parent folder must exist, since locate reports path_not_found otherwise. An existing entry
// of any kind gives already_exists. The mode 0777 is reduced by the umask.
int HostPlatform::make_folder(const std::string& path) {
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (t.at.exists) return io::already_exists;
  if (::mkdir(t.at.path.c_str(), 0777) != 0) return code_for_errno(errno);
  return io::ok;
}

int HostPlatform::remove_folder(const std::string& path) {
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (!t.at.exists) return io::file_not_found;
  // A link to a folder is no folder of the drive's own to remove.
  if (t.full.parts.empty() || !t.at.is_folder || is_symbolic_link(t.at.path))
    return io::access_denied;
  // rmdir reports a folder that is not empty as ENOTEMPTY or EEXIST; both give access_denied.
  if (::rmdir(t.at.path.c_str()) != 0)
    return errno == ENOTEMPTY || errno == EEXIST ? io::access_denied : code_for_errno(errno);
  return io::ok;
}

// A name that leads nowhere is not an error here: the result is ok with no identity. stat follows
// links, so a link and its target share one identity.
int HostPlatform::identity_of(const std::string& path, std::optional<FileIdentity>& out) {
  out.reset();
  Target t;
  const int code = find_target(path, t);
  if (code == io::file_not_found || code == io::path_not_found || code == io::invalid_name)
    return io::ok;
  if (code != io::ok) return code;
  struct stat st {};
  if (t.at.exists && stat_of(t.at.path, st))
    out = FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
  return io::ok;
}

int HostPlatform::same_file(const std::string& a, const std::string& b, bool& out) {
  // same_file_by_identity gets identity_of as its way to look up each name.
  return same_file_by_identity(a, b, out,
                               [this](const std::string& path, std::optional<FileIdentity>& id) {
                                 return identity_of(path, id);
                               });
}

int HostPlatform::attributes(const std::string& path, std::uint32_t& out) {
  out = 0;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (!t.at.exists) return io::file_not_found;
  out = entry_attributes(t.key, t.at.path);
  return io::ok;
}

// The name is a single component in code page 1252. The file lies in the temporary folder and not
// on any drive.
int HostPlatform::open_temp_file(const std::string& name, OpenMode mode, FileHandle& out) {
  out = no_handle;
  // One plain name: nothing that could lead out of the folder.
  winpath::ParsedPath parsed;
  if (winpath::parse(name, parsed) != io::ok || parsed.drive != 0 || parsed.rooted ||
      parsed.trailing_separator || parsed.parts.size() != 1 || parsed.parts[0] == "." ||
      parsed.parts[0] == "..")
    return io::invalid_name;
  std::error_code ec;
  // Uses the folder set by set_temp_folder, or else the host's. A failure leaves an empty path,
  // which is reported as path_not_found.
  const fs::path folder = temp_folder_ ? *temp_folder_ : fs::temp_directory_path(ec);
  if (folder.empty() || !fs::is_directory(folder, ec)) return io::path_not_found;
  // A key no drive path can have: the temporary folder lies outside every drive.
  std::string key = "?TEMP\\" + cp1252_upper(name);
  // The key is upper-cased, so case variants of a name share the sharing rules. locked_ is not
  // consulted for these files.
  if (files_.blocks_open(key, mode)) return io::sharing_violation;
  // Opened as an own file: no links and no second names.
  return open_host_file(folder / cp1252_to_utf8(name), mode, Linked::refused, std::move(key), out);
}

// Keeps the stored hidden and system bits and sets or clears read-only. Clearing it on a host file
// with mode 0444 also does chmod to 0644, because entry_attributes would otherwise still report
// read-only.
int HostPlatform::set_read_only(const std::string& path, bool read_only) {
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (!t.at.exists) return io::file_not_found;
  if (t.full.parts.empty() || t.at.is_folder) return io::access_denied;
  // Hidden and system come back only while the stored bits match this host file's device and
  // inode.
  std::uint32_t bits = entry_attributes(t.key, t.at.path) & (attr::hidden | attr::system);
  if (read_only) {
    bits |= attr::read_only;
  } else {
    // A host file without write permission counts as read-only as well (a copy from a CD).
    struct stat st {};
    if (stat_of(t.at.path, st) && (st.st_mode & 0222) == 0 &&
        ::chmod(t.at.path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
      return code_for_errno(errno);
  }
  return store_bits(t, bits);
}

// ----- search

std::vector<DirEntry> HostPlatform::list(const winpath::FullPath& folder, const fs::path& host,
                                         const std::string& pattern) const {
  // Keeps the entries whose names match and whose stat works, so a broken link is left out.
  // Folders report size 0. The order from list_folder is kept.
  std::vector<DirEntry> entries;
  for (host::HostEntry& e : host::list_folder(storage_[folder.drive].folder, host)) {
    struct stat st {};
    if (!matches_name_pattern(pattern, e.name) || !stat_of(e.path, st)) continue;
    winpath::FullPath child = folder;
    child.parts.push_back(e.name);
    const bool is_folder = S_ISDIR(st.st_mode);
    // The child's key finds the bits stored for that entry.
    entries.push_back(DirEntry{std::move(e.name), entry_attributes(sharing_key(child), e.path),
                               file_time_of(st),
                               is_folder ? 0 : static_cast<std::uint64_t>(st.st_size)});
  }
  return entries;
}

// resolve_search splits the text into a folder and a name pattern. The whole listing is taken now,
// so later changes to the folder do not show up in find_next.
int HostPlatform::find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) {
  out = no_handle;
  winpath::FullPath full;
  std::string name_pattern;
  if (const int code = drives_.resolve_search(pattern, full, name_pattern); code != io::ok)
    return code;
  const host::Located folder = host::locate(storage_[full.drive].folder, full.parts);
  if (folder.code != io::ok) return folder.code;
  // A missing folder, and a file named as the folder, both give path_not_found.
  if (!folder.exists || !folder.is_folder) return io::path_not_found;
  return searches_.start(handles_, list(full, folder.path, name_pattern), out, entry);
}

int HostPlatform::find_next(SearchHandle s, DirEntry& entry) { return searches_.next(s, entry); }

void HostPlatform::find_close(SearchHandle s) { searches_.close(s); }

// ----- drives

std::string HostPlatform::current_directory() { return drives_.current_directory(); }

int HostPlatform::set_current_directory(const std::string& path) {
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (!t.at.exists) return io::file_not_found;
  if (!t.at.is_folder) return io::not_a_folder;
  drives_.set_current(t.full);
  return io::ok;
}

// Returns -1 for a drive that does not exist or is not ready. An override is returned as it is.
// Otherwise the free bytes are statvfs's f_bavail * f_frsize.
std::int64_t HostPlatform::free_bytes(int drive_number) {
  const std::optional<char> letter = drives_.ready_drive(drive_number);
  if (!letter) return -1;
  const DriveStorage& d = storage_[*letter];
  if (d.free_override) return *d.free_override;
  struct statvfs vfs {};
  if (::statvfs(d.folder.c_str(), &vfs) != 0) return -1;
  const auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  const unsigned long long blocks = vfs.f_bavail;
  const unsigned long long size = vfs.f_frsize;
  // Caps the product before it could overflow. For example, 2^40 blocks of 2^24 bytes is 2^64 and
  // returns INT64_MAX.
  if (size != 0 && blocks > limit / size) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(blocks * size);
}

// ----- time and process

void HostPlatform::sleep_ms(unsigned ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t HostPlatform::tick_count() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Keeps the low 32 bits of the milliseconds, so the count wraps every 2^32 ms, about 49.7 days.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

std::string HostPlatform::date_time_text(FileTime t) {
  if (t < 0) return {};  // before 1601: no file time at all
  // Ticks become Unix seconds, and fractions of a second are dropped. For example,
  // 116444736000000000 becomes 0.
  const auto when = static_cast<std::time_t>(t / ticks_per_second - epoch_gap_seconds);
  std::tm local{};
  if (!::localtime_r(&when, &local)) return {};
  char text[64];
  // Formats the time as day.month.year hours:minutes:seconds, in local time.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

FileTime HostPlatform::system_time() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, ticks_per_second>>;
  // Converts the time since the Unix epoch to 100 ns ticks and moves it to the 1601 base.
  return std::chrono::duration_cast<Ticks>(since).count() + epoch_gap_seconds * ticks_per_second;
}

std::string HostPlatform::system_version() {
  struct utsname names {};
  // When uname fails, a fixed name is returned.
  if (::uname(&names) != 0) return "POSIX";
  return std::string(names.sysname) + " " + names.release;
}

// std::_Exit runs no atexit handlers and no static destructors, so this object's destructor does
// not close its files.
void HostPlatform::exit_process(int code) { std::_Exit(code); }

}  // namespace mk
