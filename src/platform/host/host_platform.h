// The platform on a POSIX host (the sim and the tests): drive letters A..Z mapped to host folders,
// Windows path, drive and sharing rules on top (drive_table.h, handle_tables.h), and what Windows
// keeps that a POSIX file system lacks (hidden and system attributes, files held by other
// programs) kept in memory, set by the sim's options and by tests. Only POSIX and standard C++ belong in this folder.
//
// What it emulates:
// - Drives: a letter without a folder is a drive that does not exist (path_not_found for every
//   path on it, free_bytes -1); add_drive_without_medium() gives one that is not ready (21).
//   Start state: C is current when mapped, else the first mapped letter; every drive at its root.
// - Paths (win_path.h): "\" and "/" separators, doubled ones accepted, "C:x" against C's own
//   current folder, "\x" against the current drive's root, "x" against the current folder.
//   "." and ".." never lead above a drive's folder, nor does a symbolic link.
// - Names: every component is looked up without regard to case (host_tree.h); a created entry
//   keeps the case it was given. Host names are UTF-8, program names code page 1252.
// - Attributes: directory from the file system, archive on every file, hidden / system /
//   read-only from memory (set_attributes, set_read_only), read-only also from missing write
//   permission (which clearing the attribute gives the owner).
// - Links: a symbolic link inside the drive's folder is followed, but never by open_own_file and
//   open_temp_file, which also refuse a file with a second name (st_nlink).
// - Windows results: opening or deleting a folder as a file, opening (or creating over) what is
//   no regular file (a pipe, a device, a socket: never waiting for it), writing a read-only file
//   and creating over a hidden or system file give access_denied (5); deleting a file this process
//   has open (other than read_renamable), opening a file for writing that this process already
//   has open for writing (the sharing of the Win32 platform: readers share everything, writers
//   only reading), opening a locked file (lock_file) for writing, and renaming a file that is open
//   (other than read_renamable) or locked, or onto one that is open or locked, give
//   sharing_violation (32); a rename to another drive not_same_device (17);
//   ENOSPC disk_full (112), EROFS write_protected (19), EIO medium_error (162).
// - A search sorts entries by upper-case name (as NTFS returns them) and, like the Win32
//   platform, leaves out "." and "..".
// - The temporary folder (open_temp_file) is a host folder outside every drive.
// Not emulated: 8.3 short names, the stripping of trailing dots and blanks, path length limits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/file_identity.h"
#include "platform/handle_tables.h"
#include "platform/host/named_mutexes.h"
#include "platform/platform.h"
#include "platform/win_path.h"

namespace mk {

class HostPlatform final : public Platform {
 public:
  HostPlatform() = default;
  ~HostPlatform() override;
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  // Set-up. A letter is 'A'..'Z' in either case; other characters are ignored.
  void map_drive(char letter, std::filesystem::path folder);
  void add_drive_without_medium(char letter);
  void remove_drive(char letter);
  // A fixed free-space figure for a drive instead of the host's; nullopt returns to the host's.
  void set_free_bytes(char letter, std::optional<std::int64_t> bytes);
  // Hidden, system and read-only bits of an existing entry (other bits are ignored).
  int set_attributes(const std::string& path, std::uint32_t bits);
  // The file counts as held open by another program: opening it for writing, creating or
  // deleting it gives sharing_violation; reading it still works. The file need not exist yet.
  int lock_file(const std::string& path);
  void add_existing_mutex(const std::string& name) { mutexes_.add_existing(name); }
  // Processes whose mutexes are to exclude each other share this folder (default: a folder
  // per user under $XDG_RUNTIME_DIR or /tmp).
  void set_mutex_folder(std::filesystem::path folder) { mutexes_.set_folder(std::move(folder)); }
  // The host folder that stands for the system's temporary folder (default: the host's own,
  // $TMPDIR or /tmp).
  void set_temp_folder(std::filesystem::path folder) { temp_folder_ = std::move(folder); }

  int open_file(const std::string& path, OpenMode mode, FileHandle& out) override;
  int read(FileHandle f, void* buffer, std::size_t count, std::size_t& done) override;
  int write(FileHandle f, const void* buffer, std::size_t count, std::size_t& done) override;
  int seek(FileHandle f, std::uint64_t offset) override;
  int file_size(FileHandle f, std::uint64_t& out) override;
  int close_file(FileHandle f) override;
  int flush_file(FileHandle f) override;
  int delete_file(const std::string& path) override;
  int rename_file(const std::string& from, const std::string& to) override;
  int make_folder(const std::string& path) override;
  int remove_folder(const std::string& path) override;
  int attributes(const std::string& path, std::uint32_t& out) override;
  int open_own_file(const std::string& path, OpenMode mode, FileHandle& out) override;
  int open_temp_file(const std::string& name, OpenMode mode, FileHandle& out) override;
  int set_read_only(const std::string& path, bool read_only) override;
  int same_file(const std::string& a, const std::string& b, bool& out) override;

  int find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) override;
  int find_next(SearchHandle s, DirEntry& entry) override;
  void find_close(SearchHandle s) override;

  std::string current_directory() override;
  int set_current_directory(const std::string& path) override;
  std::int64_t free_bytes(int drive_number) override;
  void silence_error_boxes() override {}

  MutexResult create_mutex(const std::string& name) override { return mutexes_.create(name); }
  void close_mutex(MutexHandle m) override { mutexes_.close(m); }

  std::uint32_t tick_count() override;
  void sleep_ms(unsigned ms) override;
  bool is_nt_family() override { return true; }
  void beep(unsigned, unsigned) override {}  // the sim routes tones through its own transcript
  std::string date_time_text(FileTime t) override;
  FileTime system_time() override;
  std::string system_version() override;
  // Ends at once, flushing nothing: whoever writes a transcript flushes it first.
  [[noreturn]] void exit_process(int code) override;

 private:
  // What stands behind a drive letter here.
  struct DriveStorage {
    std::filesystem::path folder;
    std::optional<std::int64_t> free_override;
  };
  struct Target;
  struct OpenFile : OpenFileState {
    int fd = -1;
    // position: reads and writes go to it with pread / pwrite, so that a seek costs no system
    // call: a lookup in the message catalog or a drawn grid cell is one call, not two.
  };
  // Bits set for an entry, valid while the entry is the same host file (a file deleted and made
  // anew behind the platform's back starts plain again).
  struct StoredBits {
    std::uint32_t bits = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };

  // The drive table's resolve() and the walk through the drive's folder.
  int find_target(const std::string& path, Target& t);
  // The identity (device and inode) of the entry `path` names; nullopt (and code 0) when it
  // names none.
  int identity_of(const std::string& path, std::optional<FileIdentity>& out);
  std::uint32_t entry_attributes(const std::string& key, const std::filesystem::path& p) const;
  // The entries of the host folder `host` (the drive folder `folder`) that match `pattern`.
  std::vector<DirEntry> list(const winpath::FullPath& folder, const std::filesystem::path& host,
                             const std::string& pattern) const;
  // Whether an open goes through a symbolic link or a second name of a file.
  enum class Linked { followed, refused };
  int open_drive_file(const std::string& path, OpenMode mode, Linked linked, FileHandle& out);
  // Opens the host file `file` for `mode` as the handle `out`; `key` names it for the sharing rules.
  int open_host_file(const std::filesystem::path& file, OpenMode mode, Linked linked,
                     std::string key, FileHandle& out);
  // Keeps `bits` (hidden, system, read-only) for the entry as long as it is the same host file.
  int store_bits(const Target& t, std::uint32_t bits);

  DriveTable drives_;
  PerDrive<DriveStorage> storage_;
  std::map<std::string, StoredBits> stored_attributes_;  // by folded full path
  std::set<std::string> locked_;                            // by folded full path
  HandleNumbers handles_;
  OpenFiles<OpenFile> files_;
  Searches searches_;
  host::NamedMutexes mutexes_;
  std::optional<std::filesystem::path> temp_folder_;
};

}  // namespace mk
