/*
 * Implements every Platform call over per-drive trees of shared nodes, each folder keying its
 * children by upper-case name. Path calls go through find_target: the drive table resolves the
 * text to a full path and locate walks it from the drive's root, giving folder, node and sharing
 * key, from which each call chooses its error code. Handle calls go through the files_ and
 * searches_ tables. Each drive call first passes powered(), which counts the operation and may cut
 * the power; cut_power rolls every file back to its durable bytes, and power_on clears the
 * handles. The tests' helpers put, get and files bypass that counter.
 */
#include "platform/memory/memory_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/io_codes.h"
#include "platform/name_pattern.h"
#include "text/cp1252.h"

namespace mk {
namespace {

// 15.12.2026 12:00:00 UTC: the time of every file, so that what the program shows of it is the
// same in every run.
constexpr FileTime fixed_file_time = 134'418'096'000'000'000;

}  // namespace

std::shared_ptr<MemoryPlatform::Node> MemoryPlatform::new_node(const std::string& name,
                                                             bool is_folder,
                                                             const std::vector<std::uint8_t>& bytes) {
  // bytes and durable start equal, so a file made by put counts as flushed and survives a power
  // cut.
  return std::make_shared<Node>(Node{name, is_folder, bytes, bytes, {}, false});
}

std::uint32_t MemoryPlatform::attributes_of(const Node& node) {
  // A folder carries only the directory bit; a file always has archive, plus read-only when set.
  if (node.is_folder) return attr::directory;
  return attr::archive | (node.read_only ? attr::read_only : 0);
}

// ----- set-up and the tests' view

void MemoryPlatform::add_drive(char letter, std::int64_t free) {
  const int i = DriveTable::index(letter);
  // A letter outside the drive table is ignored.
  if (i < 0) return;
  drives_.add(letter, true);
  // Storage is keyed by 'A' plus the table index, not by the letter as passed; the reset empties
  // any drive added before.
  DriveStorage& d = storage_[static_cast<char>('A' + i)];
  d = DriveStorage{};
  d.free = free;
}

winpath::FullPath MemoryPlatform::full_path_for_test(const std::string& path) {
  winpath::FullPath full;
  if (drives_.resolve(path, false, full) != io::ok) std::abort();  // a test's own mistake
  return full;
}

MemoryPlatform::Node& MemoryPlatform::make_folders(char drive,
                                                   std::span<const std::string> parts) {
  Node* folder = &storage_[drive].root;
  for (const std::string& part : parts) {
    // operator[] makes the slot when missing; an existing folder of any case is reused, keeping
    // its first spelling.
    auto& child = folder->children[cp1252_upper(part)];
    if (!child) child = new_node(part, true);
    folder = child.get();
  }
  return *folder;
}

void MemoryPlatform::put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const winpath::FullPath full = full_path_for_test(path);
  if (full.parts.empty()) std::abort();  // the root is no file
  const std::string& name = full.parts.back();
  Node& folder = make_folders(full.drive, std::span(full.parts).first(full.parts.size() - 1));
  // Replaces whatever entry has the same upper-case name, and the file takes the spelling as
  // given.
  folder.children[cp1252_upper(name)] = new_node(name, false, bytes);
}

void MemoryPlatform::put_folder(const std::string& path) {
  const winpath::FullPath full = full_path_for_test(path);
  make_folders(full.drive, full.parts);
}

std::optional<std::vector<std::uint8_t>> MemoryPlatform::get(const std::string& path) {
  Target t;
  // Uses the same lookup as the program but not powered(), so it neither counts an operation nor
  // fails after a cut.
  if (find_target(path, t) != io::ok || !t.node || t.node->is_folder) return std::nullopt;
  return t.node->bytes;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MemoryPlatform::files(
    char letter) const {
  using Listing = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;
  Listing listing;
  const int i = DriveTable::index(letter);
  if (i < 0) return listing;
  struct Walker {
    Listing& into;
    // Children come in upper-case key order, so the listing is sorted by upper-case name; a file
    // "a.txt" in folder "Data" is listed as "Data\a.txt".
    void walk(const Node& folder, const std::string& prefix) {
      for (const auto& [key, child] : folder.children) {
        if (child->is_folder) walk(*child, prefix + child->name + "\\");
        else into.emplace_back(prefix + child->name, child->bytes);
      }
    }
  } walker{listing};
  walker.walk(storage_[static_cast<char>('A' + i)].root, "");
  return listing;
}

// ----- paths

void MemoryPlatform::locate(Target& t) {
  // For "C:\A\B\f", folder ends at B and node at f or nullptr; when A is missing, the step for B
  // finds node null and clears both; for the root, parts is empty and node is the root with no
  // folder.
  Node* node = &storage_[t.full.drive].root;
  Node* folder = nullptr;
  for (const std::string& part : t.full.parts) {
    if (!node || !node->is_folder) {
      folder = node = nullptr;
      break;
    }
    folder = node;
    const auto it = node->children.find(cp1252_upper(part));
    node = it == node->children.end() ? nullptr : it->second.get();
  }
  t.folder = folder;
  t.node = node;
  t.key = sharing_key(t.full);
}

int MemoryPlatform::find_target(const std::string& path, Target& t) {
  if (const int code = drives_.resolve(path, false, t.full, &t.trailing_separator);
      code != io::ok)
    return code;
  locate(t);
  // Only the root has no folder; any other path without one has a folder missing on the way.
  return t.full.parts.empty() || t.folder ? io::ok : io::path_not_found;
}

// ----- the power cut

bool MemoryPlatform::powered() {
  // Once off, calls fail without being counted.
  if (off_) return false;
  ++operations_;
  // With operations_ at 10, cut_power_at(1) sets 11; the next call counts 11, cuts and itself
  // fails.
  if (cut_at_ && operations_ >= *cut_at_) {
    cut_power();
    return false;
  }
  return true;
}

void MemoryPlatform::cut_power() {
  // Only file bytes roll back; entries, names and folders reached the medium at once and stay.
  struct Fallback {
    void walk(Node& folder) {
      for (auto& [key, child] : folder.children)
        if (child->is_folder) walk(*child);
        else child->bytes = child->durable;
    }
  } fallback;
  for (DriveStorage& d : storage_) fallback.walk(d.root);
  off_ = true;
  // Clearing the mark keeps a later run after power_on from being cut again by the same setting.
  cut_at_.reset();
}

void MemoryPlatform::power_on() {
  // operations_ is not reset, so a later cut_power_at counts on from here.
  files_.clear();
  searches_.clear();
  off_ = false;
}

// ----- files

int MemoryPlatform::open_file(const std::string& path, OpenMode mode, FileHandle& out) {
  out = no_handle;
  if (!powered()) return io::not_ready;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  // The root or a folder is refused before the name and existence checks.
  if (t.full.parts.empty() || (t.node && t.node->is_folder)) return io::access_denied;
  if (t.trailing_separator) return io::invalid_name;
  if (!t.node && mode != OpenMode::create) return io::file_not_found;
  // Sharing is checked before the read-only bit, so an open file reports sharing_violation first.
  if (files_.blocks_open(t.key, mode)) return io::sharing_violation;
  if (t.node && t.node->read_only && opens_for_writing(mode)) return io::access_denied;
  // t.folder is set here because parts is non-empty and find_target succeeded; the slot already
  // exists unless mode is create.
  auto& slot = t.folder->children[cp1252_upper(t.full.parts.back())];
  if (mode == OpenMode::create) {
    // The emptied or new file is on the medium at once, its bytes only once they are flushed.
    if (slot) {
      slot->bytes.clear();
      slot->durable.clear();
    } else {
      slot = new_node(t.full.parts.back(), false);
    }
  }
  // The handle holds the node itself, so it follows a rename and keeps a deleted file readable.
  out = files_.add(handles_, OpenFile{{mode, t.key}, slot});
  return io::ok;
}

int MemoryPlatform::read(FileHandle f, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!powered()) return io::not_ready;
  OpenFile* const open = files_.find(f);
  if (!open) return io::invalid_handle;
  OpenFile& file = *open;
  if (!file.readable) return io::access_denied;
  const std::vector<std::uint8_t>& bytes = file.node->bytes;
  // At or past the end a read gives zero bytes and ok, not an error.
  if (file.position >= bytes.size()) return io::ok;
  // Size 10, position 7, count 5: done is 3.
  done = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - file.position));
  std::memcpy(buffer, bytes.data() + file.position, done);
  file.position += done;
  return io::ok;
}

int MemoryPlatform::write(FileHandle f, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!powered()) return io::not_ready;
  OpenFile* const open = files_.find(f);
  if (!open) return io::invalid_handle;
  OpenFile& file = *open;
  if (!file.writable) return io::access_denied;
  std::vector<std::uint8_t>& bytes = file.node->bytes;
  // A position far past the end would ask for more memory than a drive of this kind holds.
  if (file.position > std::numeric_limits<std::uint32_t>::max() ||
      count > std::numeric_limits<std::uint32_t>::max())
    return io::disk_full;
  const std::size_t at = static_cast<std::size_t>(file.position);
  const auto* from = static_cast<const std::uint8_t*>(buffer);
  // Size 4, position 10, writing 3: the file grows to 10 zeros, nothing is overwritten, 3 bytes
  // are appended, size 13.
  if (bytes.size() < at) bytes.resize(at);  // a gap reads as zeros, as in a sparse file
  // Size 10, position 8, writing 5: 2 bytes overwritten, 3 appended, size 13.
  const std::size_t overwritten = std::min(count, bytes.size() - at);
  if (overwritten != 0) std::memcpy(bytes.data() + at, from, overwritten);
  bytes.insert(bytes.end(), from + overwritten, from + count);
  done = count;
  file.position += count;
  return io::ok;
}

int MemoryPlatform::seek(FileHandle f, std::uint64_t offset) {
  if (!powered()) return io::not_ready;
  OpenFile* const file = files_.find(f);
  if (!file) return io::invalid_handle;
  // A seek past the end is allowed; a later write fills the gap with zeros.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return io::negative_seek;
  file->position = offset;
  return io::ok;
}

int MemoryPlatform::file_size(FileHandle f, std::uint64_t& out) {
  out = 0;
  if (!powered()) return io::not_ready;
  const OpenFile* const file = files_.find(f);
  if (!file) return io::invalid_handle;
  // The current bytes, flushed or not.
  out = file->node->bytes.size();
  return io::ok;
}

int MemoryPlatform::close_file(FileHandle f) {
  if (!powered()) return io::not_ready;
  // Closing does not flush; unflushed bytes still fall back at a cut.
  return files_.erase(f) != 0 ? io::ok : io::invalid_handle;
}

int MemoryPlatform::flush_file(FileHandle f) {
  if (!powered()) return io::not_ready;
  const OpenFile* const file = files_.find(f);
  if (!file) return io::invalid_handle;
  // The whole current content becomes what the medium keeps.
  file->node->durable = file->node->bytes;
  return io::ok;
}

int MemoryPlatform::delete_file(const std::string& path) {
  if (!powered()) return io::not_ready;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (t.full.parts.empty() || (t.node && t.node->is_folder)) return io::access_denied;
  if (!t.node) return io::file_not_found;
  // The entry leaves its folder, while a handle still holding the node keeps it alive.
  if (files_.blocks_delete(t.key)) return io::sharing_violation;
  if (t.node->read_only) return io::access_denied;
  t.folder->children.erase(cp1252_upper(t.full.parts.back()));
  files_.deleted(t.key);
  return io::ok;
}

int MemoryPlatform::rename_file(const std::string& from, const std::string& to) {
  if (!powered()) return io::not_ready;
  Target source;
  if (const int code = find_target(from, source); code != io::ok) return code;
  if (source.full.parts.empty() || (source.node && source.node->is_folder))
    return io::access_denied;
  if (!source.node) return io::file_not_found;
  Target target;
  if (const int code = find_target(to, target); code != io::ok) return code;
  // Errors of the source come before those of the target, and the drives are compared only after
  // both resolved.
  if (target.full.drive != source.full.drive) return io::not_same_device;
  if (target.full.parts.empty() || target.trailing_separator) return io::invalid_name;
  if (target.node && target.node->is_folder) return io::access_denied;
  if (files_.blocks_rename(source.key, target.key))
    return io::sharing_violation;
  if (target.key == source.key) return io::ok;  // at most the case would change
  if (target.node && target.node->read_only) return io::access_denied;
  // The node itself moves, so open handles and the read-only bit follow it.
  auto moved = std::move(source.folder->children.extract(cp1252_upper(source.full.parts.back()))
                             .mapped());
  files_.renamed(source.key, target.key);
  // A replaced file lends its spelling to the new one, as on the host's file system.
  moved->name = target.node ? target.node->name : target.full.parts.back();
  // Assignment drops the replaced node from the folder; a handle still open on it keeps it alive.
  target.folder->children[cp1252_upper(target.full.parts.back())] = std::move(moved);
  return io::ok;
}

int MemoryPlatform::make_folder(const std::string& path) {
  if (!powered()) return io::not_ready;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  // The root and any existing entry, file or folder, give already_exists.
  if (t.full.parts.empty() || t.node) return io::already_exists;
  const std::string& name = t.full.parts.back();
  t.folder->children[cp1252_upper(name)] = new_node(name, true);
  return io::ok;
}

int MemoryPlatform::remove_folder(const std::string& path) {
  if (!powered()) return io::not_ready;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  // The root resolves to its node, so it passes here and is refused as access_denied below.
  if (!t.node) return io::file_not_found;
  if (t.full.parts.empty() || !t.node->is_folder || !t.node->children.empty())
    return io::access_denied;
  t.folder->children.erase(cp1252_upper(t.full.parts.back()));
  return io::ok;
}

int MemoryPlatform::attributes(const std::string& path, std::uint32_t& out) {
  out = 0;
  if (!powered()) return io::not_ready;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  // The root has no node of its own with attributes, so it reports the directory bit directly.
  if (t.full.parts.empty()) {
    out = attr::directory;
    return io::ok;
  }
  if (!t.node) return io::file_not_found;
  out = attributes_of(*t.node);
  return io::ok;
}

int MemoryPlatform::open_own_file(const std::string& path, OpenMode mode, FileHandle& out) {
  return open_file(path, mode, out);  // no file here has a second name
}

int MemoryPlatform::set_read_only(const std::string& path, bool read_only) {
  if (!powered()) return io::not_ready;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  if (t.full.parts.empty() || (t.node && t.node->is_folder)) return io::access_denied;
  if (!t.node) return io::file_not_found;
  t.node->read_only = read_only;
  return io::ok;
}

int MemoryPlatform::same_file(const std::string& a, const std::string& b, bool& out) {
  out = false;
  if (!powered()) return io::not_ready;
  // A path that cannot be resolved leaves its pointer null, so the answer is false rather than an
  // error; only one node reached by both paths, in any case, gives true.
  const Node* nodes[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    Target t;
    const int code = find_target(i == 0 ? a : b, t);
    if (code == io::ok)
      nodes[i] = t.node;
    else if (code != io::path_not_found && code != io::invalid_name)
      return code;
  }
  out = nodes[0] != nullptr && nodes[0] == nodes[1];
  return io::ok;
}

// ----- search

int MemoryPlatform::find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) {
  out = no_handle;
  if (!powered()) return io::not_ready;
  Target t;
  std::string name_pattern;
  // Splits the pattern into the folder it names and the name pattern for its entries.
  if (const int code = drives_.resolve_search(pattern, t.full, name_pattern); code != io::ok)
    return code;
  locate(t);
  // A missing folder or a file named as the folder gives path_not_found.
  if (!t.node || !t.node->is_folder) return io::path_not_found;
  std::vector<DirEntry> entries;
  // Entries come in upper-case key order; "." and ".." are never nodes, so they never appear. A
  // folder reports size 0, and every entry the fixed time.
  for (const auto& [key, child] : t.node->children)
    if (matches_name_pattern(name_pattern, child->name))
      entries.push_back(DirEntry{child->name, attributes_of(*child), fixed_file_time,
                                 child->is_folder ? 0 : child->bytes.size()});
  return searches_.start(handles_, std::move(entries), out, entry);
}

int MemoryPlatform::find_next(SearchHandle s, DirEntry& entry) {
  if (!powered()) return io::not_ready;
  // find_next counts an operation as every other drive call does.
  return searches_.next(s, entry);
}

void MemoryPlatform::find_close(SearchHandle s) {
  // When the power is off the handle is left alone; power_on clears it.
  if (powered()) searches_.close(s);
}

// ----- drives

std::string MemoryPlatform::current_directory() { return drives_.current_directory(); }

int MemoryPlatform::set_current_directory(const std::string& path) {
  if (!powered()) return io::not_ready;
  Target t;
  if (const int code = find_target(path, t); code != io::ok) return code;
  // A missing entry gives file_not_found and a file gives not_a_folder.
  if (!t.node) return io::file_not_found;
  if (!t.node->is_folder) return io::not_a_folder;
  drives_.set_current(t.full);
  return io::ok;
}

std::int64_t MemoryPlatform::free_bytes(int drive_number) {
  if (!powered()) return -1;
  // No letter, hence -1, when the drive number is not a ready drive.
  const std::optional<char> letter = drives_.ready_drive(drive_number);
  return letter ? storage_[*letter].free : -1;
}

// ----- mutexes, time and process

MutexResult MemoryPlatform::create_mutex(const std::string& name) {
  // Like a second CreateMutex of a name: a handle of its own, and word that the name was taken.
  const bool taken = !name.empty() && std::any_of(mutexes_.begin(), mutexes_.end(),
                                                  [&](const auto& m) { return m.second == name; });
  // Handle numbers come from the same pool as file and search handles. An unnamed mutex is never
  // reported as taken.
  const MutexHandle handle = handles_.take();
  // Each handle records its name, so while one handle of a name stays open, later creates report
  // it as taken.
  mutexes_[handle] = name;
  return MutexResult{handle, taken};
}

// Mutexes ignore the power cut: no check of powered() here, and power_on leaves them open.
void MemoryPlatform::close_mutex(MutexHandle m) { mutexes_.erase(m); }

std::string MemoryPlatform::date_time_text(FileTime t) {
  // Only the fixed file time has text; any other time gives an empty string.
  return t == fixed_file_time ? "15.12.2026 12:00:00" : "";
}

int MemoryPlatform::open_temp_file(const std::string&, OpenMode, FileHandle& out) {
  out = no_handle;
  if (!powered()) return io::not_ready;
  // Still counts an operation before refusing.
  return io::path_not_found;
}

FileTime MemoryPlatform::system_time() { return fixed_file_time; }

// _Exit ends the process without running destructors or atexit handlers.
void MemoryPlatform::exit_process(int code) { std::_Exit(code); }

}  // namespace mk
