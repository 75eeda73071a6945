// Windows only: the platform interface on the Windows API. Nothing here may be used by modules
// directly, and nothing of <windows.h> may leak out of this header: callers see only Platform.
//
// Every call is a wide-character one; paths and names are converted from code page 1252 at this
// boundary. Failures are reported with GetLastError(), whose codes are the I/O result codes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/platform.h"

namespace mk {

// Each open file's position is tracked here, so that a seek to where the file already stands
// costs no system call (a grid cell drawn again, the next record of a file read in order). Reads
// and writes stay plain calls at the file pointer: under Wine a ReadFile with an OVERLAPPED offset
// costs ten times a SetFilePointerEx and a ReadFile.
class Win32Platform final : public Platform {
 public:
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
  void silence_error_boxes() override;

  MutexResult create_mutex(const std::string& name) override;
  void close_mutex(MutexHandle m) override;

  std::uint32_t tick_count() override;
  void sleep_ms(unsigned ms) override;
  bool is_nt_family() override;
  void beep(unsigned frequency, unsigned duration_ms) override;
  std::string date_time_text(FileTime t) override;
  FileTime system_time() override;
  std::string system_version() override;

  [[noreturn]] void exit_process(int code) override;

 private:
  // CreateFileW with the sharing of `mode` (see create_args); the handle's position is tracked.
  int open_wide(const std::wstring& name, OpenMode mode, FileHandle& out);
  // The same for a file of the program's own: never through a link or a second name.
  int open_own_wide(const std::wstring& name, OpenMode mode, FileHandle& out);
  // Advances the tracked position after a read or write; forgets it after a failure.
  void moved_by(FileHandle f, int code, std::size_t bytes);

  std::unordered_map<FileHandle, std::uint64_t> positions_;  // where known
};

}  // namespace mk
