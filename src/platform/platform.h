// The operating system as the program sees it: one table of operations. Modules never call a
// system function directly; they go through platform() (and the typed-file layer in files/ on top
// of it). Implementations: host/ (POSIX, drive letters mapped to folders), memory/ (drives held
// in memory), win32/ (the Windows API), fault/ (a decorator that fails chosen operations, for
// tests). The Windows rules that host/ and memory/ keep on top of their storage live here
// (win_path.h, drive_table.h, name_pattern.h, handle_tables.h).
//
// Paths are Windows paths in code page 1252: "\" separators (a doubled one is accepted), an
// optional drive letter, drive-relative forms ("C:xxx", "\WMERAKOND") resolved against the current
// drive and that drive's own current directory. Every operation returns an I/O result code
// (io_codes.h); 0 is success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mk {

// Attribute bits of a directory entry, with the values Windows gives them.
namespace attr {
inline constexpr std::uint32_t read_only = 0x01;
inline constexpr std::uint32_t hidden = 0x02;
inline constexpr std::uint32_t system = 0x04;
inline constexpr std::uint32_t volume = 0x08;
inline constexpr std::uint32_t directory = 0x10;
inline constexpr std::uint32_t archive = 0x20;
inline constexpr std::uint32_t any = 0x3F;
}  // namespace attr

// A point in time as Windows keeps it: 100-nanosecond intervals since 1601-01-01 UTC.
using FileTime = std::int64_t;

struct DirEntry {
  std::string name;  // code page 1252, as stored (case kept)
  std::uint32_t attributes = 0;
  FileTime modified = 0;
  std::uint64_t size = 0;
};

enum class OpenMode {
  read_only,   // existing file, reading
  write_only,  // existing file, writing
  read_write,  // existing file, both
  create,      // create or truncate, reading and writing
  // Existing file, reading; unlike every other handle of this program, it lets the file be
  // renamed or deleted while it is open, and keeps reading it under its new name or none
  // (Windows: FILE_SHARE_DELETE). The message catalog is opened so: the update loads it from its
  // work file and then renames that file into place.
  read_renamable,
};

inline bool opens_for_writing(OpenMode m) {
  return m != OpenMode::read_only && m != OpenMode::read_renamable;
}

using FileHandle = std::intptr_t;
using SearchHandle = std::intptr_t;
using MutexHandle = std::intptr_t;
inline constexpr std::intptr_t no_handle = -1;

struct MutexResult {
  MutexHandle handle = no_handle;  // no_handle when the creation failed
  bool already_existed = false;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Files. read/write may transfer fewer bytes than asked (end of file, disk full); `done` says
  // how many. Opening a folder, or a file another program holds, fails with its code.
  virtual int open_file(const std::string& path, OpenMode mode, FileHandle& out) = 0;
  virtual int read(FileHandle f, void* buffer, std::size_t count, std::size_t& done) = 0;
  virtual int write(FileHandle f, const void* buffer, std::size_t count, std::size_t& done) = 0;
  virtual int seek(FileHandle f, std::uint64_t offset) = 0;
  virtual int file_size(FileHandle f, std::uint64_t& out) = 0;
  virtual int close_file(FileHandle f) = 0;
  // Returns only when the file's data are on the medium, not merely in the system's cache: a file
  // that is renamed into place afterwards must not come back empty after a power loss.
  virtual int flush_file(FileHandle f) = 0;
  // Deleting a file that is open fails (sharing_violation), unless every handle on it is a
  // read_renamable one: those keep reading it.
  virtual int delete_file(const std::string& path) = 0;
  // Renames a file within its folder or into another folder of the same drive, replacing a file
  // that `to` already names, and returns only when the new name is on the medium. Either file
  // open (by a handle other than read_renamable, and `to` by any handle), a folder named by `to`
  // and a read-only `to` fail as on Windows; another drive gives not_same_device.
  virtual int rename_file(const std::string& from, const std::string& to) = 0;
  virtual int make_folder(const std::string& path) = 0;
  // Removes an empty folder (a run that made one takes it back); a folder that holds anything,
  // or a file, is left and gives access_denied.
  virtual int remove_folder(const std::string& path) = 0;
  // Attributes of a file or folder; file_not_found / path_not_found when there is none.
  virtual int attributes(const std::string& path, std::uint32_t& out) = 0;
  // Opens a file that the program writes as its very own (the setup log) as open_file does, but
  // never through a link: when the entry at `path` is a symbolic link, a junction or another
  // reparse point, or a file with more than one name (a hard link), writing to it would change
  // another file. Such an entry is left untouched (create empties nothing) and the result is
  // access_denied.
  virtual int open_own_file(const std::string& path, OpenMode mode, FileHandle& out) = 0;
  // Opens a file of the system's folder for temporary files (Windows: the one GetTempPathW
  // names), for what cannot be written where it belongs. `name` is a plain file name; the handle
  // works with the file operations above. The folder is everyone's, so the file is opened as
  // open_own_file opens it: a link planted there leads nowhere. path_not_found when the system
  // has no such folder.
  virtual int open_temp_file(const std::string& name, OpenMode mode, FileHandle& out) = 0;
  // Sets or clears the read-only attribute of a file. A read-only file cannot be opened for
  // writing, deleted or replaced by a rename (access_denied); it can itself be renamed, and its
  // attribute goes with it.
  virtual int set_read_only(const std::string& path, bool read_only) = 0;
  // Whether two paths lead to one and the same file or folder, however each is spelled (case,
  // "." and "..", another way to the same folder): `out` is true only when both exist and are
  // one entry of the file system. A path that names nothing is no error (out false); a drive
  // that cannot be asked is.
  virtual int same_file(const std::string& a, const std::string& b, bool& out) = 0;

  // Directory search: the last component of `pattern` may hold * and ? ("*.*" matches every
  // name). Every entry is reported with its attributes, hidden and system ones included, never
  // a folder's "." and ".."; callers filter (see files/find.h). find_first gives file_not_found
  // when nothing matches, path_not_found when the folder does not exist, not_ready for a drive
  // without a medium.
  virtual int find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) = 0;
  virtual int find_next(SearchHandle s, DirEntry& entry) = 0;  // no_more_files at the end
  virtual void find_close(SearchHandle s) = 0;

  // The current directory with its drive, e.g. "C:\" or "D:\TEMP".
  virtual std::string current_directory() = 0;
  // Makes the path's drive current and the path that drive's current directory.
  virtual int set_current_directory(const std::string& path) = 0;
  // Free bytes on a drive: 0 = the current drive, 1 = A, 2 = B, 3 = C ... ; -1 when the drive
  // does not exist or cannot be asked.
  virtual std::int64_t free_bytes(int drive_number) = 0;
  // Switches off the system's own error boxes for drives without a medium.
  virtual void silence_error_boxes() = 0;

  // Named system-wide mutexes, created owned.
  virtual MutexResult create_mutex(const std::string& name) = 0;
  virtual void close_mutex(MutexHandle m) = 0;

  // Time and sound.
  virtual std::uint32_t tick_count() = 0;  // milliseconds, wraps at 2^32
  // Lets `ms` milliseconds pass, doing nothing (the waits before a file operation is tried
  // again). Where the clock is virtual (the sim's, the tests'), the time passes at once.
  virtual void sleep_ms(unsigned ms) = 0;
  virtual bool is_nt_family() = 0;
  virtual void beep(unsigned frequency, unsigned duration_ms) = 0;
  // The standard date-time text of a file time, in local time ("15.12.2026 13:05:09").
  virtual std::string date_time_text(FileTime t) = 0;
  // The time now, as a file time (UTC; date_time_text gives it in local time).
  virtual FileTime system_time() = 0;
  // The operating system's name and version, one line ("Windows 10.0.19045").
  virtual std::string system_version() = 0;

  // Ends the process at once with an exit code (the real program's last step).
  [[noreturn]] virtual void exit_process(int code) = 0;
};

// The platform of this program run. Entry points and tests install one; modules use it.
Platform& platform();
void set_platform(Platform* p);

}  // namespace mk
