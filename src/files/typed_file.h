// Typed files: files of fixed-size records addressed by 0-based record number, with the I/O
// discipline the program's logic is written against. No operation throws; each one that can fail
// returns its I/O result code (0 on success), so that a step's check reads "if the I/O result is
// not 0". A byte stream is a typed file of 1-byte records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

namespace mk {

// The code of several file operations made in a row and checked once, as one step: the last
// failure among them counts (a later success does not undo an earlier failure); 0 when every one
// succeeded. A write after a failed seek still writes, and the write's own failure then counts.
[[nodiscard]] constexpr int last_failure(int so_far, int code) { return code != 0 ? code : so_far; }

// A read or write of several bytes: how many whole bytes it moved, and its code.
struct [[nodiscard]] Transfer {
  std::size_t bytes = 0;
  int code = 0;
};

// A file's size in whole records (-1 when unknown), and the code of asking for it.
struct [[nodiscard]] RecordCount {
  std::int64_t records = -1;
  int code = 0;
};

// How open() opens an existing file; program-wide, like the runtime setting it stands for.
enum class FileMode : std::uint8_t { read_only = 0, write_only = 1, read_write = 2 };
FileMode file_mode();
void set_file_mode(FileMode m);

class TypedFile {
 public:
  TypedFile() = default;
  ~TypedFile();  // closes an open file silently
  TypedFile(const TypedFile&) = delete;
  TypedFile& operator=(const TypedFile&) = delete;

  // Opens an existing file with the program-wide file mode.
  [[nodiscard]] int open(const std::string& path, std::size_t record_size);
  // Opens an existing file for reading only, whatever the file mode, so that it can be renamed or
  // deleted while it is open (OpenMode::read_renamable); the file follows its new name.
  [[nodiscard]] int open_renamable(const std::string& path, std::size_t record_size);
  // Creates the file, or empties an existing one, for reading and writing.
  [[nodiscard]] int create(const std::string& path, std::size_t record_size);
  [[nodiscard]] int close();
  // Closes the file when it is open, whatever comes of it: for a file that was only read, or one
  // whose failure is already being reported.
  void close_silently();
  // Writes the file's data through to the medium (see Platform::flush_file).
  [[nodiscard]] int flush();

  [[nodiscard]] int seek(std::int64_t record);
  // Reads one record. Fewer bytes than a record left: the bytes there are read, the rest of the
  // buffer is left as it was, and the result is read_past_end.
  [[nodiscard]] int read(std::span<std::uint8_t> record);
  // Reads up to buffer.size() bytes and tells how many whole bytes were read. Running into the
  // end of the file is no error here (the caller sees the count).
  Transfer read_some(std::span<std::uint8_t> buffer);
  // Writes one record of record_size bytes; a short write fails with disk_write_error unless the
  // system named another code (disk_full).
  [[nodiscard]] int write(std::span<const std::uint8_t> record);
  // Writes raw bytes (a byte stream) and tells the count written.
  Transfer write_some(std::span<const std::uint8_t> bytes);

  RecordCount size();  // whole records
  std::int64_t position() const { return is_open() ? static_cast<std::int64_t>(pos_ / record_size_) : 0; }
  // Whether the position is at or past the file's end; a file that cannot be asked counts as
  // ended.
  bool eof();
  bool is_open() const { return handle_ != no_handle; }
  std::size_t record_size() const { return record_size_; }
  const std::string& path() const { return path_; }

 private:
  int open_with(const std::string& path, std::size_t record_size, OpenMode mode);

  FileHandle handle_ = no_handle;
  std::size_t record_size_ = 1;
  std::uint64_t pos_ = 0;  // in bytes
  std::string path_;
};

// Small file routines with the same discipline.
bool file_exists(const std::string& path);  // a file, not a folder
// Deletes the file, with the patience below.
[[nodiscard]] int erase_file(const std::string& path);
// A work file of the program's own goes whatever its attributes: a read-only one (a copy from a
// CD keeps the bit, and so does the old version of such a file moved aside) loses the bit first.
[[nodiscard]] int erase_own_file(const std::string& path);
[[nodiscard]] int make_folder(const std::string& path);

// A file just written is often held for a moment by another program (a virus scanner, the search
// indexer), and deleting or renaming it fails with access_denied or sharing_violation meanwhile.
// Such a call is tried again after growing waits, up to held_file_patience_ms in all, before its
// code counts; a file held longer (the program itself running, an open reader) still gives its
// code. A read-only file or a folder gives access_denied for good, at once.
inline constexpr unsigned held_file_patience_ms = 2000;
[[nodiscard]] int delete_patiently(const std::string& path);
[[nodiscard]] int rename_patiently(const std::string& from, const std::string& to);
// Whether the file could be opened for writing now, with the same patience: 0, or the code
// (sharing_violation while another program holds it). Nothing is written.
[[nodiscard]] int probe_writable_patiently(const std::string& path);

}  // namespace mk
