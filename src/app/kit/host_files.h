// The kit's own access to the files of the machine it runs on (not the program's drives): inputs
// read in pieces, and outputs that appear under their names only when complete. One interface,
// its rules in host_files.cpp over each system's primitives (host_files_native.h,
// host_files_posix.cpp and host_files_win32.cpp).
//
// What it promises, so that a maker's command never harms what lies beside its output:
// - An input is a regular file. A folder, device, pipe or socket is refused before it is opened
//   for reading (a pipe would block, a device would never end).
// - An output is written under a work name created anew (never a file or link that was there:
//   O_EXCL and O_NOFOLLOW, CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT) beside its target and
//   renamed onto the target when complete; a rename replaces a link itself, never what it points
//   to. A target that exists is replaced only when the caller says so (--force).
// - Folders below an output folder are found or made one name at a time; a link among them is
//   refused, so nothing is written outside the output folder.
// - Every error keeps the system's message and the path it is about.
// - A work folder is the kit's alone: locked while its process lives, removed when the process is
//   interrupted (remove_work_folders_on_interrupt) and, when a process was killed outright, by the
//   next work folder made in the same place.
// Host names are UTF-8 in the kit (std::filesystem paths made with host_path).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/package_format.h"
#include "text/endian.h"

namespace mk::kit {

namespace fs = std::filesystem;

// A path from UTF-8 (a command-line word, a line of a description), and back; shown() for
// messages, utf8_path() for everything else.
fs::path host_path(std::string_view utf8);
std::string utf8_path(const fs::path& path);
std::string shown(const fs::path& path);

// While it lives, shown() names every path below `actual` as the same path below `as`. medium build
// checks the medium in its work folder as medium verify checks it, and its messages name each
// file where the medium will hold it.
class ShownAs {
 public:
  ShownAs(const fs::path& actual, const fs::path& as);
  ~ShownAs();
  ShownAs(const ShownAs&) = delete;
  ShownAs& operator=(const ShownAs&) = delete;
};

// ---- names as Windows tells them apart -----------------------------------------------------

// A name (UTF-8) as Windows compares names: the same text for the same name in any case.
std::string windows_folded(std::string_view utf8);
// The entries of `folder` (not below it) that Windows takes for `name`, the exact spelling first;
// from the folder's own listing, so that the kit finds on every system what the setup finds on
// Windows. Empty when there is none or the folder cannot be read.
std::vector<std::string> entries_named(const fs::path& folder, std::string_view name);
// Whether `path` is `folder` or lies below it, as the system compares paths (links resolved).
bool path_lies_within(const fs::path& path, const fs::path& folder);

// "<what>: <the system's message>", with the system's message for the last failure.
std::string system_error(std::string_view what);

// The system's handle of an open file or folder.
class NativeHandle;
namespace native {
struct FolderAt;
}

// A regular file opened for reading. Reads end at the file's end or at the first error, which
// error() then tells (with the system's message).
class InputFile final : public ByteSource {
 public:
  InputFile();
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False with error() when the path is no regular file or cannot be opened.
  bool open(const fs::path& path);
  std::size_t read(MutableBytes out) override;
  std::uint64_t skip(std::uint64_t count) override;

  std::uint64_t size() const { return size_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<NativeHandle> handle_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::string error_;
};

// Whether the path names a regular file (following links); `error` says what it is otherwise:
// "missing", "is a folder, not a file", "is no regular file (a device, pipe or socket)".
bool is_regular_input(const fs::path& path, std::string& error);

// The whole file, refused with its size and the limit when it holds more than `limit` bytes.
std::optional<std::vector<std::uint8_t>> read_small_file(const fs::path& path, std::size_t limit,
                                                         std::string& error);
// At most the first `limit` bytes of a file (a record a decoder reads from its start), and the
// file's whole size.
std::optional<std::vector<std::uint8_t>> read_file_prefix(const fs::path& path, std::size_t limit,
                                                          std::uint64_t& size, std::string& error);

// A folder that outputs go into. The folder itself is the caller's choice; what lies below it is
// reached without following links.
class OutputFolder {
 public:
  // Opens the folder, making it (and the folders on the way) when missing.
  static std::optional<OutputFolder> open(const fs::path& folder, std::string& error);
  // The folder reached by `names` below this one (UTF-8 names, each matched without regard to
  // case as Windows would), made when missing unless `only_existing`. A link or a file on the
  // way is refused; with only_existing a missing folder gives nullopt and an empty error.
  std::optional<OutputFolder> below(std::span<const std::string> names, bool only_existing,
                                    std::string& error) const;
  // The name of the entry that `name` means here (the same name in any case), if there is one.
  std::optional<std::string> existing(std::string_view name) const;
  const fs::path& path() const { return path_; }
  // Moves a file that lies in `from` (a folder of the kit's own making, on the same file system)
  // here as `name`, replacing an existing entry only when `replace`; nothing is copied.
  bool adopt(const fs::path& from, const std::string& name, bool replace, std::string& error) const;
  // Removes the entry `name` (exactly so spelt) when it is a file or a link (only the link);
  // a folder is never removed.
  bool remove_file(const std::string& name, std::string& error) const;
  // Gives the file `from` the name `to`, which differs from it in case only.
  bool respell(const std::string& from, const std::string& to, std::string& error) const;

  OutputFolder(OutputFolder&&) noexcept;
  OutputFolder& operator=(OutputFolder&&) noexcept;
  ~OutputFolder();

 private:
  friend class OutputFile;
  OutputFolder();
  native::FolderAt at() const;

  fs::path path_;
  std::unique_ptr<NativeHandle> handle_;  // where the system reaches entries through one
};

// One output file in an output folder, written under a work name ("<name>.<random>.part") and
// renamed to `name` (or the existing entry that name means) by commit. Writes are buffered. An
// output that is not committed is removed when the object goes.
class OutputFile {
 public:
  // replace: whether a file already named so may be replaced (--force).
  OutputFile(const OutputFolder& folder, std::string name, bool replace);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return handle_ != nullptr && error_.empty(); }
  void write(Bytes bytes);
  // Flushes, closes and renames; false (with error()) when anything failed.
  bool commit();
  const std::string& error() const { return error_; }
  fs::path path() const { return folder_path_ / name_; }

 private:
  void flush();

  const OutputFolder& folder_;
  fs::path folder_path_;
  std::string name_;  // the target's name as it will be (an existing entry's spelling)
  std::string work_name_;
  bool replace_ = false;
  std::unique_ptr<NativeHandle> handle_;
  std::vector<std::uint8_t> buffer_;
  std::string error_;
  bool committed_ = false;
};

// A fresh folder of the kit's own (".merakon-kit-" and six letters or digits), readable by the
// user alone, removed with all it holds. In the system's temporary folder, or inside `parent` when
// given (so that its files can be moved into parent's folder by a rename).
//
// It is locked while its process lives (flock on POSIX, a handle that does not share deletion on
// Windows): making a work folder first removes the unlocked ones in the same place, which a
// process killed outright (SIGKILL, a power cut) left behind.
class WorkFolder {
 public:
  explicit WorkFolder(const fs::path& parent = {});
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& error() const { return error_; }
  const fs::path& path() const { return path_; }

 private:
  friend void remove_live_work_folders();
  fs::path path_;
  std::string error_;
  std::unique_ptr<NativeHandle> lock_;
};

// For the kit's main program, before it starts any thread: an interrupt (SIGINT, SIGTERM, SIGHUP;
// on Windows Ctrl+C, Ctrl+Break, closing the console) removes every work folder of the process,
// then ends it as the interrupt would have. A signal that was ignored when the kit started stays
// ignored.
void remove_work_folders_on_interrupt();
// The removal itself (for the system's half of the kit's host file access): every live work
// folder, its lock let go first; afterwards no work folder can be made or removed any more.
void remove_live_work_folders();

// Whether a name is hidden on the host: a leading dot, or (on Windows) the hidden attribute.
bool is_hidden_entry(const fs::path& path);
// Whether a folder is a WorkFolder of some run of the kit, by its name.
bool is_work_folder(const fs::path& path);

// Writes a whole file into a folder.
bool write_whole_file(const OutputFolder& folder, const std::string& name, Bytes bytes,
                      bool replace, std::string& error);

}  // namespace mk::kit
