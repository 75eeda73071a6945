// FaultPlatform: a decorator over another platform that makes chosen operations fail with chosen
// codes, so that tests reach every failure path without touching a backend.
//
// What it can do:
// - Rules (FaultRule): operation kinds (op::...) x a path pattern (a glob over the full Windows
//   path, "*" any run including "\", "?" one character, case ignored) x which matching calls
//   are hit (the first-th and the times-1 after it; every one from `first` on by default).
//   A hit call fails with the rule's code, or instead:
//     - short read: the read moves at most `short_read` bytes and succeeds;
//     - byte budget: writes succeed until `budget` bytes have gone through, then one write is
//       partial and every later one moves nothing, each with the rule's code (disk full).
//   Shorthands: fail_nth, fail_first (n calls, then it works), fail_every, disk_full_after, drive_not_ready (21 for everything on a
//   drive), write_protect (19 for opening for writing, creating, writing, deleting, renaming,
//   making folders on a drive), file_in_use (32), short_reads. Medium errors are fail_* with 162.
//   A rename is one call with two paths: it is logged and checked once for each, `from` first,
//   and fails when either is hit.
// - Paths: relative and drive-relative paths are made absolute as the platform resolves them
//   (the current drive and folder, and each drive's current folder as set through this
//   decorator); handles are traced back to the path they were opened or searched with; a drive's
//   free-space query is on the path "X:\"; a file of the temporary folder (open_temp_file) is
//   on "%TEMP%\<name>". Mutex creation is the kind op::mutex on the name.
// - Counting: every call is logged (kind and full path) before any rule is applied, so a test
//   can run once, count(kinds, pattern) the calls, and then fail the k-th of them in a new run
//   with fail_nth(kinds, pattern, k, code): the fault sweep.
// - Free space: set_free_bytes(letter, n) answers for a drive instead of the inner platform.
// Everything that is not a file system call (ticks, beep, date text, process end) passes through.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/io_codes.h"

namespace mk {

using OpSet = std::uint32_t;

namespace op {
inline constexpr OpSet open_read = 1u << 0;   // open_file read_only / read_renamable
inline constexpr OpSet open_write = 1u << 1;  // open_file write_only / read_write
inline constexpr OpSet create = 1u << 2;      // open_file create
inline constexpr OpSet read = 1u << 3;
inline constexpr OpSet write = 1u << 4;
inline constexpr OpSet seek = 1u << 5;
inline constexpr OpSet size = 1u << 6;
inline constexpr OpSet close = 1u << 7;
inline constexpr OpSet remove = 1u << 8;       // delete_file
inline constexpr OpSet make_folder = 1u << 9;
inline constexpr OpSet attributes = 1u << 10;
inline constexpr OpSet find_first = 1u << 11;
inline constexpr OpSet find_next = 1u << 12;
inline constexpr OpSet change_dir = 1u << 13;  // set_current_directory
inline constexpr OpSet free_space = 1u << 14;  // fails as -1
inline constexpr OpSet mutex = 1u << 15;       // fails as a creation without handle
inline constexpr OpSet rename = 1u << 16;      // rename_file, checked on `from`, then on `to`
inline constexpr OpSet flush = 1u << 17;       // flush_file
inline constexpr OpSet set_attributes = 1u << 18;  // set_read_only
inline constexpr OpSet remove_folder = 1u << 19;
inline constexpr OpSet opens = open_read | open_write | create;
inline constexpr OpSet changes =
    open_write | create | write | remove | make_folder | rename | set_attributes | remove_folder;
// Every kind about a path on a drive.
inline constexpr OpSet files = (mutex - 1) | rename | flush | set_attributes | remove_folder;
inline constexpr OpSet all = files | mutex;
}  // namespace op

// Where the files of the temporary folder lie for the rules and the log of calls.
inline constexpr std::string_view temp_folder_path = "%TEMP%\\";

struct FaultRule {
  static constexpr std::uint64_t forever = std::numeric_limits<std::uint64_t>::max();

  OpSet ops = op::files;
  std::string path = "*";
  int code = io::medium_error;
  std::uint64_t first = 1;        // the first matching call that is hit (1 = the next one; 0 = 1)
  std::uint64_t times = forever;  // how many matching calls are hit from `first` on
  // Instead of failing outright (for reads and writes only):
  std::optional<std::size_t> short_read;  // a hit read moves at most this many bytes, code 0
  std::optional<std::uint64_t> budget;    // bytes hit writes may still move before failing
};

// A rule that hits every matching call from the next one on.
inline FaultRule fault_rule(OpSet ops, std::string path, int code) {
  FaultRule r;
  r.ops = ops;
  r.path = std::move(path);
  r.code = code;
  return r;
}

struct OpRecord {
  OpSet op;
  std::string path;
};

class FaultPlatform final : public ForwardingPlatform {
 public:
  explicit FaultPlatform(Platform& inner) : ForwardingPlatform(inner) {}

  void add(FaultRule rule);
  void fail_nth(OpSet ops, std::string path, std::uint64_t n, int code);
  // The next n matching calls fail, later ones work: a file another program holds for a moment.
  void fail_first(OpSet ops, std::string path, std::uint64_t n, int code);
  void fail_every(OpSet ops, std::string path, int code);
  void disk_full_after(std::string path, std::uint64_t bytes);
  void drive_not_ready(char letter);
  void write_protect(char letter);
  void file_in_use(std::string path);
  void short_reads(std::string path, std::size_t max_bytes);
  void set_free_bytes(char letter, std::optional<std::int64_t> bytes);
  void clear_rules() { rules_.clear(); }

  // The calls so far, in order, and how many of them match.
  const std::vector<OpRecord>& log() const { return log_; }
  std::uint64_t count(OpSet ops, std::string_view path = "*") const;
  void clear_log() { log_.clear(); }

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

  int find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) override;
  int find_next(SearchHandle s, DirEntry& entry) override;
  void find_close(SearchHandle s) override;

  int set_current_directory(const std::string& path) override;
  std::int64_t free_bytes(int drive_number) override;

  MutexResult create_mutex(const std::string& name) override;


 private:
  struct Rule {
    FaultRule wanted;
    std::uint64_t seen = 0;
  };

  std::string full_path(const std::string& path);
  // Logs the call and returns the first rule that hits it (every matching rule counts it).
  Rule* check(OpSet op, const std::string& full);
  const std::string& path_of(FileHandle f) const;
  // An open of the file `full` through `open`, checked and traced back to its path.
  int opened(const std::string& full, OpenMode mode, FileHandle& out,
             const std::function<int()>& open);

  std::vector<Rule> rules_;
  std::vector<OpRecord> log_;
  std::map<FileHandle, std::string> file_paths_;
  std::map<SearchHandle, std::string> search_paths_;
  std::array<std::vector<std::string>, 26> drive_dirs_;  // as set through this decorator
  std::array<std::optional<std::int64_t>, 26> free_override_{};
};

}  // namespace mk
