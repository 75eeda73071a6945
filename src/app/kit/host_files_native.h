// Between the two halves of the kit's host file access: the rules, the same on every system, in
// host_files.cpp; the system's primitives in host_files_posix.cpp or host_files_win32.cpp, which
// hold nothing else. Private to the three files.
//
// POSIX reaches an output folder's entries relative to the open folder (openat and friends), so
// that a link placed on the way is refused rather than followed; Windows has no such calls and
// reaches them by path, checking each folder as it is reached.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/endian.h"

namespace mk::kit {

// The system's handle of an open file or folder, closed when it goes.
class NativeHandle {
 public:
#ifdef _WIN32
  using Raw = void*;  // a HANDLE
#else
  using Raw = int;  // a file descriptor
#endif
  explicit NativeHandle(Raw raw) : raw_(raw) {}
  ~NativeHandle() { close(); }
  NativeHandle(const NativeHandle&) = delete;
  NativeHandle& operator=(const NativeHandle&) = delete;

  Raw get() const { return raw_; }
  // Closes it now (once); false, with the system's error pending, when that fails.
  bool close();

 private:
  Raw raw_;
};

namespace native {

// ---- given by the shared half

// Six letters or digits that make a work name unlikely to be taken.
std::string random_suffix();

// A work folder's name: this and six random letters or digits.
inline constexpr std::string_view work_folder_prefix = ".merakon-kit-";
// work_folder_prefix and six letters or digits: a name that only WorkFolder gives.
bool is_work_folder_name(std::string_view name);

// ---- given by each system's half. "Pending": system_error() tells what failed.

// An output folder as the primitives reach its entries: by its path, or (POSIX) through its open
// handle.
struct FolderAt {
  const std::filesystem::path& path;
  const NativeHandle* handle;
};

// A regular file opened for reading, and its size; nullptr with `error` otherwise.
std::unique_ptr<NativeHandle> open_input(const std::filesystem::path& path, std::uint64_t& size,
                                         std::string& error);
// Up to out.size() bytes; nullopt, pending, when the read fails.
std::optional<std::size_t> read(NativeHandle& file, MutableBytes out);
// Moves the file's position; false, pending, when it cannot.
bool seek(NativeHandle& file, std::uint64_t position);
// Writes all the bytes; false, pending, when it cannot.
bool write(NativeHandle& file, Bytes bytes);

// Opens an existing folder as an output folder: its path as kept, and its handle where the system
// reaches entries through one; false with `error` when it is no folder or cannot be opened.
bool open_output_folder(const std::filesystem::path& folder, std::filesystem::path& path,
                        std::unique_ptr<NativeHandle>& handle, std::string& error);
// Another handle on the same folder, for a walk below it (none where the system has none).
std::unique_ptr<NativeHandle> another_handle(const NativeHandle* folder);
// Makes the folder `name`; true when it is there now, whoever made it. False, pending, otherwise.
bool make_folder(FolderAt folder, const std::string& name);
enum class Entered { folder, link, file, failed };
// Opens the entry `name` as a folder without following a link (failed: pending).
Entered enter_folder(FolderAt folder, const std::string& name,
                     std::unique_ptr<NativeHandle>& handle);

// Whether the entry `name` is a folder, the system's way (POSIX: not a link to one).
bool is_folder(FolderAt folder, const std::string& name);
// What making an entry under a name of the kit's choosing came to: name_taken asks for another
// name.
enum class Fresh { done, name_taken, failed };
// Creates the file `name` anew for writing, neither opening a file nor a link that lies there
// (failed: pending).
Fresh create_new_file(FolderAt folder, const std::string& name,
                      std::unique_ptr<NativeHandle>& file);
// Removes the file `name`, quietly.
void remove_file(FolderAt folder, const std::string& name);
enum class Moved { done, target_exists, failed };
// Renames the file `from` to `to` in the folder, replacing an entry named `to` only when
// `replace` (failed: pending).
Moved rename_in(FolderAt folder, const std::string& from, const std::string& to, bool replace);
// Moves the file at `from` (on the same file system) into the folder as `to`, likewise.
Moved move_into(const std::filesystem::path& from, FolderAt folder, const std::string& to,
                bool replace);

// A path as the system compares paths: itself on POSIX, without regard to case on Windows.
std::filesystem::path as_compared(const std::filesystem::path& path);

// Removes the work folders in `base` that no process holds any more.
void remove_stale_work_folders(const std::filesystem::path& base);
// Makes a work folder of a fresh name in `base` and holds it (flock on POSIX, a handle that does
// not share deletion on Windows). name_taken: the name was taken, or the folder removed as stale
// before it was held; another name is tried. failed: `error` says why.
Fresh make_work_folder(const std::filesystem::path& base, std::filesystem::path& path,
                       std::unique_ptr<NativeHandle>& lock, std::string& error);
// Lets go of a work folder's lock before the folder is removed where the system removes no folder
// that is held open (Windows, Wine); POSIX removes it with the lock held, so that no other
// process takes it for stale in between.
void unlock_for_removal(NativeHandle& lock);

}  // namespace native
}  // namespace mk::kit
