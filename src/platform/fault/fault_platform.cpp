/*
 * Wraps another platform so chosen file system calls fail. Each call's path is made into a full
 * Windows path, or a handle is traced back to the path it was opened or searched with. The call is
 * then logged and checked against the rules in the order they were added. A hit returns the rule's
 * code, shortens a read or spends a write budget; a call no rule hits goes to the inner platform
 * unchanged. The handle-to-path maps are filled only by successful opens and searches and emptied
 * on close. drive_dirs_ keeps each drive's current folder as changed through
 * set_current_directory, so drive-relative paths on other drives resolve against it.
 */
#include "platform/fault/fault_platform.h"

#include <cstdlib>

#include "platform/drive_table.h"
#include "platform/name_pattern.h"
#include "platform/win_path.h"
#include "text/cp1252.h"

namespace mk {
namespace {

// A glob that matches every full path on the drive: 'd' gives "D:*", and "*" spans separators, so
// it matches "D:\A\B" and the free-space root "D:\".
std::string drive_pattern(char letter) { return std::string{cp1252_upper(letter), ':', '*'}; }

// Read-only and read_renamable opens are open_read, create is create, and write_only, read_write
// and any other value fall through to open_write.
OpSet open_kind(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_only:
    case OpenMode::read_renamable: return op::open_read;
    case OpenMode::create: return op::create;
    case OpenMode::write_only:
    case OpenMode::read_write: break;
  }
  return op::open_write;
}

}  // namespace

// ----- rules

void FaultPlatform::add(FaultRule rule) {
  // `first` counts matching calls from 1, so 0 is taken as 1, the next matching call. `seen`
  // starts at 0, so a rule counts only the calls made after it was added.
  if (rule.first == 0) rule.first = 1;
  rules_.push_back(Rule{std::move(rule), 0});
}

// Sets first = n and times = 1, so only the n-th matching call from now on fails.
void FaultPlatform::fail_nth(OpSet ops, std::string path, std::uint64_t n, int code) {
  FaultRule r = fault_rule(ops, std::move(path), code);
  r.first = n;
  r.times = 1;
  add(std::move(r));
}

// `first` stays 1, so matching calls 1..n fail; with n = 0, times is 0 and the rule never hits.
void FaultPlatform::fail_first(OpSet ops, std::string path, std::uint64_t n, int code) {
  FaultRule r = fault_rule(ops, std::move(path), code);
  r.times = n;
  add(std::move(r));
}

void FaultPlatform::fail_every(OpSet ops, std::string path, int code) {
  add(fault_rule(ops, std::move(path), code));
}

// The budget lives in the stored copy of the rule and shrinks as hit writes go through (see
// write).
void FaultPlatform::disk_full_after(std::string path, std::uint64_t bytes) {
  FaultRule r = fault_rule(op::write, std::move(path), io::disk_full);
  r.budget = bytes;
  add(std::move(r));
}

// op::files covers every path kind except mutexes, so opens, reads, searches, folder changes and
// free-space queries on the drive all fail.
void FaultPlatform::drive_not_ready(char letter) {
  fail_every(op::files, drive_pattern(letter), io::not_ready);
}

// op::changes leaves reads and opens for reading working, so files on the drive stay readable.
void FaultPlatform::write_protect(char letter) {
  fail_every(op::changes, drive_pattern(letter), io::write_protected);
}

void FaultPlatform::file_in_use(std::string path) {
  fail_every(op::opens | op::remove | op::rename, std::move(path), io::sharing_violation);
}

// With code io::ok and short_read set, a hit read is cut short instead of failing (see read).
void FaultPlatform::short_reads(std::string path, std::size_t max_bytes) {
  FaultRule r = fault_rule(op::read, std::move(path), io::ok);
  r.short_read = max_bytes;
  add(std::move(r));
}

// Letters outside A..Z, in either case, are ignored. nullopt hands the drive back to the inner
// platform.
void FaultPlatform::set_free_bytes(char letter, std::optional<std::int64_t> bytes) {
  const int i = DriveTable::index(letter);
  if (i >= 0) free_override_[static_cast<std::size_t>(i)] = bytes;
}

// `path` is the glob here, matched against each logged full path in the same argument order as in
// check.
std::uint64_t FaultPlatform::count(OpSet ops, std::string_view path) const {
  std::uint64_t n = 0;
  for (const OpRecord& r : log_)
    if ((r.op & ops) != 0 && matches_wildcard(path, r.path, LetterCase::cp1252)) ++n;
  return n;
}

// The call is logged before any matching, so count sees every call whether it fails or not. Every
// rule whose kinds and glob match advances `seen`, even after an earlier rule has already hit, so
// each rule counts its calls on its own; the earliest added rule inside its window wins.
FaultPlatform::Rule* FaultPlatform::check(OpSet op, const std::string& full) {
  log_.push_back(OpRecord{op, full});
  Rule* hit = nullptr;
  for (Rule& r : rules_) {
    if ((r.wanted.ops & op) == 0 ||
        !matches_wildcard(r.wanted.path, full, LetterCase::cp1252))
      continue;
    ++r.seen;
    // Example: first = 3 and times = 2 hit seen 3 and 4 (3-3 = 0 < 2, 4-3 = 1 < 2) but not seen 5.
    // While seen < first, `started` is false, so the unsigned difference is not used.
    const bool started = r.seen >= r.wanted.first;
    const bool within = r.wanted.times == FaultRule::forever || r.seen - r.wanted.first < r.wanted.times;
    if (started && within && !hit) hit = &r;
  }
  return hit;
}

// ----- paths

std::string FaultPlatform::full_path(const std::string& path) {
  winpath::ParsedPath parsed;
  // A path that does not parse is logged and matched exactly as written.
  if (winpath::parse(path, parsed, true) != io::ok) return path;  // the platform will refuse it
  winpath::ParsedPath here;
  // The current drive and folder are read from the inner platform on each call. If that text does
  // not parse or has no drive, C is assumed and its folder comes from drive_dirs_.
  const bool known = winpath::parse(inner().current_directory(), here) == io::ok && here.drive;
  const char current = known ? here.drive : 'C';
  const char letter = winpath::drive_of(parsed, current);
  // The current drive uses the inner platform's folder. Any other drive uses the folder last set
  // through set_current_directory, which is empty (the root) if none was set. Example: with the
  // current folder C:\WORK, "F.TXT" becomes "C:\WORK\F.TXT".
  const std::vector<std::string>& dir =
      letter == current && known ? here.parts : drive_dirs_[static_cast<std::size_t>(letter - 'A')];
  return winpath::to_text(winpath::make_full(parsed, letter, dir));
}

const std::string& FaultPlatform::path_of(FileHandle f) const {
  // Handles not opened through this decorator, or already closed, are logged and matched as "?".
  // The static keeps the returned reference valid.
  static const std::string unknown = "?";
  const auto it = file_paths_.find(f);
  return it == file_paths_.end() ? unknown : it->second;
}

// ----- files

int FaultPlatform::open_file(const std::string& path, OpenMode mode, FileHandle& out) {
  return opened(full_path(path), mode, out, [&] { return inner().open_file(path, mode, out); });
}

int FaultPlatform::open_own_file(const std::string& path, OpenMode mode, FileHandle& out) {
  return opened(full_path(path), mode, out, [&] { return inner().open_own_file(path, mode, out); });
}

int FaultPlatform::opened(const std::string& full, OpenMode mode, FileHandle& out,
                          const std::function<int()>& open) {
  // `out` is cleared first, so a refused open leaves no handle behind. The rule is checked before
  // the inner open runs, so a hit never reaches the backend.
  out = no_handle;
  if (Rule* r = check(open_kind(mode), full)) return r->wanted.code;
  const int code = open();
  // Only a successful open is traced; the lambda has written `out` by now, and it becomes the map
  // key.
  if (code == io::ok) file_paths_[out] = full;
  return code;
}

int FaultPlatform::read(FileHandle f, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  Rule* r = check(op::read, path_of(f));
  if (!r) return inner().read(f, buffer, count, done);
  if (!r->wanted.short_read) return r->wanted.code;
  // A short-read rule returns the inner read's own code for at most min(count, short_read) bytes:
  // count 100 with short_read 10 moves at most 10.
  const std::size_t allowed = count < *r->wanted.short_read ? count : *r->wanted.short_read;
  return inner().read(f, buffer, allowed, done);
}

int FaultPlatform::write(FileHandle f, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  Rule* r = check(op::write, path_of(f));
  if (!r) return inner().write(f, buffer, count, done);
  if (!r->wanted.budget) return r->wanted.code;
  std::uint64_t& left = *r->wanted.budget;
  // Example with a budget of 100: a write of 60 moves 60, leaving 40, and returns ok. A second
  // write of 60 moves 40, leaving 0, and returns the rule's code because 40 < 60. Later writes get
  // allowed 0, skip the inner write and return the code.
  const std::size_t allowed = count < left ? count : static_cast<std::size_t>(left);
  const int code = allowed > 0 ? inner().write(f, buffer, allowed, done) : io::ok;
  // The budget drops by what the inner write actually moved, not by what was allowed.
  left -= done;
  if (code != io::ok) return code;
  return done < count ? r->wanted.code : io::ok;
}

int FaultPlatform::seek(FileHandle f, std::uint64_t offset) {
  if (Rule* r = check(op::seek, path_of(f))) return r->wanted.code;
  return inner().seek(f, offset);
}

int FaultPlatform::file_size(FileHandle f, std::uint64_t& out) {
  out = 0;
  if (Rule* r = check(op::size, path_of(f))) return r->wanted.code;
  return inner().file_size(f, out);
}

// A failing close still closes: the handle is gone either way, as on Windows.
int FaultPlatform::close_file(FileHandle f) {
  // The check runs first, so the close is logged and counted. The inner close and the erase run
  // either way; a hit only replaces the returned code.
  Rule* r = check(op::close, path_of(f));
  const int code = inner().close_file(f);
  file_paths_.erase(f);
  return r ? r->wanted.code : code;
}

int FaultPlatform::flush_file(FileHandle f) {
  if (Rule* r = check(op::flush, path_of(f))) return r->wanted.code;
  return inner().flush_file(f);
}

int FaultPlatform::delete_file(const std::string& path) {
  if (Rule* r = check(op::remove, full_path(path))) return r->wanted.code;
  return inner().delete_file(path);
}

int FaultPlatform::rename_file(const std::string& from, const std::string& to) {
  // Both paths are checked before either result is used, so both are logged and every rule's count
  // advances for each. `from` wins when both paths hit.
  Rule* on_from = check(op::rename, full_path(from));
  Rule* on_to = check(op::rename, full_path(to));
  if (on_from) return on_from->wanted.code;
  if (on_to) return on_to->wanted.code;
  return inner().rename_file(from, to);
}

int FaultPlatform::make_folder(const std::string& path) {
  if (Rule* r = check(op::make_folder, full_path(path))) return r->wanted.code;
  return inner().make_folder(path);
}

int FaultPlatform::remove_folder(const std::string& path) {
  if (Rule* r = check(op::remove_folder, full_path(path))) return r->wanted.code;
  return inner().remove_folder(path);
}

int FaultPlatform::attributes(const std::string& path, std::uint32_t& out) {
  out = 0;
  if (Rule* r = check(op::attributes, full_path(path))) return r->wanted.code;
  return inner().attributes(path, out);
}

int FaultPlatform::open_temp_file(const std::string& name, OpenMode mode, FileHandle& out) {
  // Temporary files get the path "%TEMP%\name" instead of a full path, so rules reach them through
  // that prefix.
  return opened(std::string(temp_folder_path) + name, mode, out,
                [&] { return inner().open_temp_file(name, mode, out); });
}

int FaultPlatform::set_read_only(const std::string& path, bool read_only) {
  if (Rule* r = check(op::set_attributes, full_path(path))) return r->wanted.code;
  return inner().set_read_only(path, read_only);
}

// ----- search

int FaultPlatform::find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) {
  out = no_handle;
  const std::string full = full_path(pattern);
  if (Rule* r = check(op::find_first, full)) return r->wanted.code;
  const int code = inner().find_first(pattern, out, entry);
  // find_next calls are logged under the full pattern, not under its folder.
  if (code == io::ok) search_paths_[out] = full;
  return code;
}

int FaultPlatform::find_next(SearchHandle s, DirEntry& entry) {
  const auto it = search_paths_.find(s);
  // A search handle that is not known here is logged as "?".
  if (Rule* r = check(op::find_next, it == search_paths_.end() ? "?" : it->second))
    return r->wanted.code;
  return inner().find_next(s, entry);
}

void FaultPlatform::find_close(SearchHandle s) {
  // find_close is neither logged nor checked, so no rule can fail it.
  search_paths_.erase(s);
  inner().find_close(s);
}

// ----- drives and mutexes

int FaultPlatform::set_current_directory(const std::string& path) {
  if (Rule* r = check(op::change_dir, full_path(path))) return r->wanted.code;
  // After an inner success, the inner platform's new current folder is stored for its drive.
  // full_path then uses it for drive-relative paths on that drive once another drive is current.
  const int code = inner().set_current_directory(path);
  winpath::ParsedPath now;
  if (code == io::ok && winpath::parse(inner().current_directory(), now) == io::ok && now.drive)
    drive_dirs_[static_cast<std::size_t>(now.drive - 'A')] = now.parts;
  return code;
}

std::int64_t FaultPlatform::free_bytes(int drive_number) {
  char letter = 0;
  // Drive number 0 is the inner current drive and 1..26 are A..Z; any other number gives no letter
  // and the root "?".
  if (drive_number == 0) {
    winpath::ParsedPath here;
    if (winpath::parse(inner().current_directory(), here) == io::ok) letter = here.drive;
  } else if (drive_number >= 1 && drive_number <= 26) {
    letter = static_cast<char>('A' + drive_number - 1);
  }
  const std::string root = letter ? std::string{letter, ':', '\\'} : "?";
  // A hit returns -1 without asking anything else. Otherwise an override comes before the inner
  // call: set_free_bytes('C', 0) makes free_bytes(3) return 0.
  if (check(op::free_space, root)) return -1;
  if (letter && free_override_[static_cast<std::size_t>(letter - 'A')])
    return *free_override_[static_cast<std::size_t>(letter - 'A')];
  return inner().free_bytes(drive_number);
}

MutexResult FaultPlatform::create_mutex(const std::string& name) {
  // A hit returns a default MutexResult, a creation without handle. The name is matched as given,
  // not made into a full path.
  if (check(op::mutex, name)) return MutexResult{};
  return inner().create_mutex(name);
}

}  // namespace mk
