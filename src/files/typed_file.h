// Typed files: files of fixed-size records addressed by 0-based record number, with the I/O
// discipline the program's logic is written against. No operation throws; each failing one leaves
// its code as the pending I/O result, which io_result() reads and clears (a success leaves an
// earlier pending code in place). A byte stream is a typed file of 1-byte records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

namespace mk {

// The pending I/O result of the last failing file operation: read and cleared by io_result().
int io_result();
void clear_io_result();
void set_io_result(int code);  // for the layers that report their own failures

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
  void open(const std::string& path, std::size_t record_size);
  // Opens an existing file for reading only, whatever the file mode, so that it can be renamed or
  // deleted while it is open (OpenMode::read_renamable); the file follows its new name.
  void open_renamable(const std::string& path, std::size_t record_size);
  // Creates the file, or empties an existing one, for reading and writing.
  void create(const std::string& path, std::size_t record_size);
  void close();
  // Writes the file's data through to the medium (see Platform::flush_file).
  void flush();

  void seek(std::int64_t record);
  // Reads one record. Fewer bytes than a record left: the bytes there are read, the rest of the
  // buffer is left as it was, and the result is read_past_end.
  void read(std::span<std::uint8_t> record);
  // Reads up to `count` records into buffer and returns how many whole bytes were read. Running
  // into the end of the file is no error here (the caller sees the count).
  std::size_t read_some(std::span<std::uint8_t> buffer);
  // Writes one record of record_size bytes; a short write fails with disk_write_error unless the
  // system named another code (disk_full).
  void write(std::span<const std::uint8_t> record);
  // Writes raw bytes (a byte stream); returns the count written.
  std::size_t write_some(std::span<const std::uint8_t> bytes);

  std::int64_t size();  // whole records; -1 (and a pending result) when unknown
  std::int64_t position() const { return is_open() ? static_cast<std::int64_t>(pos_ / record_size_) : 0; }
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
void erase_file(const std::string& path);
// A work file of the program's own goes whatever its attributes: a read-only one (a copy from a
// CD keeps the bit, and so does the old version of such a file moved aside) loses the bit first.
void erase_own_file(const std::string& path);
void make_folder(const std::string& path);

// A file just written is often held for a moment by another program (a virus scanner, the search
// indexer), and deleting or renaming it fails with access_denied or sharing_violation meanwhile.
// Such a call is tried again after growing waits, up to held_file_patience_ms in all, before its
// code counts; a file held longer (the program itself running, an open reader) still gives its
// code. A read-only file or a folder gives access_denied for good, at once. These return the code
// and leave no pending I/O result.
inline constexpr unsigned held_file_patience_ms = 2000;
int delete_patiently(const std::string& path);
int rename_patiently(const std::string& from, const std::string& to);
// Whether the file could be opened for writing now, with the same patience: 0, or the code
// (sharing_violation while another program holds it). Nothing is written.
int probe_writable_patiently(const std::string& path);

}  // namespace mk
