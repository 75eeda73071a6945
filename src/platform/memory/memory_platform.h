// The platform with its drives held in memory: for the fuzz targets, which run the whole program
// on drive C thousands of times a second, and where a real file system would cost far more than
// the code under test. Only standard C++ belongs in this folder.
//
// It keeps the Windows rules the host platform keeps (drive_table.h, handle_tables.h), as far as
// the program can see them:
// - Paths through win_path.h (separators, drive-relative forms, "." and ".." never above a root);
//   a letter that was not added is a drive that does not exist (path_not_found, free_bytes -1).
// - Names are looked up without regard to case; a created entry keeps the case it was given;
//   a search lists entries by upper-case name and leaves out "." and "..".
// - Opening or deleting a folder as a file gives access_denied; deleting or renaming a file that
//   is open (other than read_renamable, whose handle follows the file and keeps reading it once
//   deleted), renaming onto an open file, and opening a file for writing that is open for
//   writing, give sharing_violation; a rename replaces a file, refuses a folder as its target and
//   another drive (not_same_device).
// - A read-only file (set_read_only) cannot be opened for writing, deleted or replaced by a
//   rename (access_denied); renamed, it keeps the bit.
// Not kept: hidden and system bits (a file has the archive bit, and read-only when set), links,
// locks by other programs, drives without a medium, a full disk. Every file has one fixed time.
// The clock moves only by sleep_ms.
//
// A power cut (cut_power_at) for the reliability tests: what the medium keeps is modelled as a
// journaling file system that writes data lazily. A file's bytes reach the medium only through
// flush_file; creating a file (or emptying one by creating it anew), deleting, renaming and
// making folders reach it at once, in order. At the cut every file falls back to the bytes of
// its last flush (a file never flushed to none), and from then on every operation fails with
// not_ready and changes nothing: the program runs on into a drive that is gone, and nothing it
// does reaches a medium any more. power_on() is the next start: the open handles are gone, the
// drives hold what the medium kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/drive_table.h"
#include "platform/handle_tables.h"
#include "platform/platform.h"
#include "platform/win_path.h"

namespace mk {

class MemoryPlatform : public Platform {
 public:
  MemoryPlatform() = default;
  ~MemoryPlatform() override = default;
  MemoryPlatform(const MemoryPlatform&) = delete;
  MemoryPlatform& operator=(const MemoryPlatform&) = delete;

  // Set-up. A drive that is added again starts empty, at its root. `free` is what free_bytes
  // answers for it.
  void add_drive(char letter, std::int64_t free = 1'000'000'000);

  // The tests' view of a drive, past the program's rules: `path` is a full Windows path. put
  // creates the folders on the way and replaces a file; get gives nullopt for anything but a
  // file; files lists every file below the root as "FOLDER\NAME" with its bytes, in name order.
  void put(const std::string& path, const std::vector<std::uint8_t>& bytes);
  void put_folder(const std::string& path);
  std::optional<std::vector<std::uint8_t>> get(const std::string& path);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files(char letter) const;
  // Files and searches the program has opened and not yet closed.
  std::size_t open_handles() const { return files_.size() + searches_.size(); }

  // The power cut. Operations are the calls that ask a drive (every call of the file, search
  // and drive sections below), counted from the platform's start; the cut falls on the
  // operations()+n-th, which does not happen (n = 1: the next call).
  void cut_power_at(std::uint64_t n) { cut_at_ = operations_ + n; }
  bool power_is_off() const { return off_; }
  void power_on();
  std::uint64_t operations() const { return operations_; }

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
  // There is no temporary folder: path_not_found.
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

  MutexResult create_mutex(const std::string& name) override;
  void close_mutex(MutexHandle m) override;

  // A clock of its own that only sleep_ms moves.
  std::uint32_t tick_count() override { return static_cast<std::uint32_t>(clock_ms_); }
  void sleep_ms(unsigned ms) override { clock_ms_ += ms; }
  bool is_nt_family() override { return true; }
  void beep(unsigned, unsigned) override {}
  std::string date_time_text(FileTime t) override;
  FileTime system_time() override;
  std::string system_version() override { return "in-memory drives"; }
  [[noreturn]] void exit_process(int code) override;

 private:
  struct Node {
    std::string name;  // as created
    bool is_folder = false;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> durable;  // what the medium keeps of bytes: the last flush
    std::map<std::string, std::shared_ptr<Node>> children;  // by upper-case name
    bool read_only = false;
  };
  struct DriveStorage {
    Node root{"", true, {}, {}, {}, false};
    std::int64_t free = 0;
  };
  // Where a full path leads: its folder (nullptr when a folder on the way is missing or a file)
  // and the entry (nullptr when missing).
  struct Target {
    winpath::FullPath full;
    bool trailing_separator = false;
    Node* folder = nullptr;
    Node* node = nullptr;
    std::string key;  // the upper-case full path: what open handles are compared by
  };
  struct OpenFile : OpenFileState {
    std::shared_ptr<Node> node;  // kept alive by a read_renamable handle after a delete
  };

  // The drive table's resolve() and the walk from the drive's root; path_not_found when the
  // folder is missing.
  int find_target(const std::string& path, Target& t);
  void locate(Target& t);
  static std::uint32_t attributes_of(const Node& node);
  // A file (with its bytes, flushed) or a folder, plain.
  static std::shared_ptr<Node> new_node(const std::string& name, bool is_folder,
                                        const std::vector<std::uint8_t>& bytes = {});
  // Counts one operation; false when the power is off (the chosen operation cuts it).
  bool powered();
  void cut_power();
  winpath::FullPath full_path_for_test(const std::string& path);  // aborts on a bad path
  Node& make_folders(char drive, std::span<const std::string> parts);

  DriveTable drives_;
  PerDrive<DriveStorage> storage_;
  HandleNumbers handles_;
  OpenFiles<OpenFile> files_;
  Searches searches_;
  std::map<MutexHandle, std::string> mutexes_;  // the names of the open handles
  std::uint64_t operations_ = 0;
  std::optional<std::uint64_t> cut_at_;
  bool off_ = false;
  std::uint64_t clock_ms_ = 0;
};

}  // namespace mk
