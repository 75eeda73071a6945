// The kit's host file access as it is on every system: the rules of inputs, outputs, output
// folders and work folders, over the system's primitives (host_files_native.h).
#include "app/kit/host_files.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "app/kit/host_files_native.h"
#include "text/cp1252.h"

namespace mk::kit {
namespace {

constexpr std::size_t output_buffer_size = 256 * 1024;

constexpr std::string_view exists_message = "exists; give --force to replace it";

// Why a file could not be moved into place (`what` with the system's message, when that is why).
std::string move_error(native::Moved moved, std::string_view what) {
  return moved == native::Moved::target_exists ? std::string(exists_message) : system_error(what);
}

}  // namespace

std::string native::random_suffix() {
  static std::mt19937 engine{std::random_device{}()};
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'x');
  for (char& c : s) c = letters[engine() % (sizeof letters - 1)];
  return s;
}

bool is_work_folder(const fs::path& path) {
  return native::is_work_folder_name(utf8_path(path.filename()));
}

// What needs the handle's whole type.
InputFile::InputFile() = default;
InputFile::~InputFile() = default;
OutputFolder::OutputFolder() = default;
OutputFolder::OutputFolder(OutputFolder&&) noexcept = default;
OutputFolder& OutputFolder::operator=(OutputFolder&&) noexcept = default;
OutputFolder::~OutputFolder() = default;

bool InputFile::open(const fs::path& path) {
  error_.clear();
  if (!is_regular_input(path, error_)) return false;
  auto opened = native::open_input(path, size_, error_);
  if (!opened) return false;
  handle_ = std::move(opened);
  position_ = 0;
  return true;
}

std::size_t InputFile::read(MutableBytes out) {
  if (!handle_ || failed() || out.empty()) return 0;
  const auto n = native::read(*handle_, out);
  if (!n) {
    error_ = system_error("cannot read");
    return 0;
  }
  position_ += *n;
  return *n;
}

std::uint64_t InputFile::skip(std::uint64_t count) {
  if (!handle_ || failed()) return 0;
  const std::uint64_t n = std::min(count, size_ > position_ ? size_ - position_ : 0);
  if (!native::seek(*handle_, position_ + n)) {
    error_ = system_error("cannot read");
    return 0;
  }
  position_ += n;
  return n;
}

namespace {

// The folder that ShownAs renames in messages, and its name there.
thread_local std::optional<std::pair<fs::path, fs::path>> shown_alias;

// The registry of the process's live work folders: a folder is tracked from the moment it is
// held until its removal begins. Once begin_removal() has been called (on an interrupt), the
// registry stays locked: untrack() and track() wait for the end of the process. Made once and
// never destroyed, so that an interrupt during the program's exit still finds it whole.
struct LiveWorkFolders {
  std::mutex mutex;
  std::vector<WorkFolder*> folders;
};

LiveWorkFolders& live_work_folders() {
  static auto* live = new LiveWorkFolders;
  return *live;
}

std::atomic<bool> removal_started{false};

void track(WorkFolder* folder) {
  LiveWorkFolders& live = live_work_folders();
  const std::lock_guard lock(live.mutex);
  live.folders.push_back(folder);
}

void untrack(WorkFolder* folder) {
  LiveWorkFolders& live = live_work_folders();
  const std::lock_guard lock(live.mutex);
  std::erase(live.folders, folder);
}

std::vector<WorkFolder*> begin_removal() {
  removal_started = true;
  LiveWorkFolders& live = live_work_folders();
  live.mutex.lock();  // for good: the process ends after the removal
  return live.folders;
}

// Whether begin_removal() has been called: no output folder is opened (made) any more, so that
// nothing makes a removed work folder again.
bool removal_begun() { return removal_started; }

// Removes a work folder that the rest of the process may still be writing into.
void remove_while_written(const fs::path& folder) {
  // The process goes on writing until it ends: a file it creates while the folder's entries are
  // removed keeps the folder from going, and the next pass takes it.
  for (int pass = 0; pass < 100; ++pass) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!fs::exists(fs::symlink_status(folder, ec))) return;
  }
}

}  // namespace

bool native::is_work_folder_name(std::string_view name) {
  constexpr std::string_view prefix = work_folder_prefix;
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

fs::path host_path(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string shown(const fs::path& path) {
  if (shown_alias) {
    const auto& [actual, as] = *shown_alias;
    const fs::path relative = path.lexically_relative(actual);
    if (!relative.empty() && *relative.begin() != "..")
      return utf8_path(relative == "." ? as : as / relative);
  }
  return utf8_path(path);
}

ShownAs::ShownAs(const fs::path& actual, const fs::path& as) { shown_alias.emplace(actual, as); }

ShownAs::~ShownAs() { shown_alias.reset(); }

std::string windows_folded(std::string_view utf8) {
  bool lossless = true;
  const std::string cp1252 = utf8_to_cp1252(utf8, &lossless);
  // Marked, so that a folded code page 1252 name never equals a name that it cannot hold.
  return lossless ? "1" + cp1252_upper(cp1252) : "2" + std::string(utf8);
}

std::vector<std::string> entries_named(const fs::path& folder, std::string_view name) {
  const std::string key = windows_folded(name);
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = utf8_path(it->path().filename());
    if (windows_folded(entry) != key) continue;
    if (entry == name)
      found.insert(found.begin(), entry);
    else
      found.push_back(entry);
  }
  return found;
}

std::optional<std::vector<std::uint8_t>> read_file_prefix(const fs::path& path, std::size_t limit,
                                                          std::uint64_t& size, std::string& error) {
  InputFile file;
  if (!file.open(path)) {
    error = file.error();
    return std::nullopt;
  }
  size = file.size();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(limit, size)));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n = file.read(MutableBytes(bytes).subspan(got));
    if (n == 0) break;
    got += n;
  }
  if (file.failed()) {
    error = file.error();
    return std::nullopt;
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::vector<std::uint8_t>> read_small_file(const fs::path& path, std::size_t limit,
                                                         std::string& error) {
  std::uint64_t size = 0;
  auto bytes = read_file_prefix(path, limit, size, error);
  if (bytes && size > limit) {
    error = "is " + std::to_string(size) + " bytes long; at most " + std::to_string(limit) +
            " are read";
    return std::nullopt;
  }
  return bytes;
}

native::FolderAt OutputFolder::at() const { return {path_, handle_.get()}; }

std::optional<OutputFolder> OutputFolder::open(const fs::path& folder, std::string& error) {
  if (removal_begun()) {
    error = "the kit is being interrupted";
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  OutputFolder out;
  std::string why;
  if (!native::open_output_folder(folder, out.path_, out.handle_, why)) {
    error = ec ? "cannot create the folder: " + ec.message() : why;
    return std::nullopt;
  }
  return out;
}

std::optional<OutputFolder> OutputFolder::below(std::span<const std::string> names,
                                                bool only_existing, std::string& error) const {
  error.clear();
  OutputFolder current;
  current.path_ = path_;
  current.handle_ = native::another_handle(handle_.get());
  for (const std::string& name : names) {
    auto actual = current.existing(name);
    if (!actual) {
      if (only_existing) return std::nullopt;
      if (!native::make_folder(current.at(), name)) {
        error = shown(current.path_ / host_path(name)) + ": " + system_error("cannot create");
        return std::nullopt;
      }
      actual = current.existing(name).value_or(name);
    }
    const fs::path next = current.path_ / host_path(*actual);
    std::unique_ptr<NativeHandle> handle;
    switch (native::enter_folder(current.at(), *actual, handle)) {
      case native::Entered::folder: break;
      case native::Entered::link:
        error = shown(next) + ": is a link; nothing is written through it";
        return std::nullopt;
      case native::Entered::file:
        error = shown(next) + ": is a file, not a folder";
        return std::nullopt;
      case native::Entered::failed:
        error = shown(next) + ": " + system_error("cannot open the folder");
        return std::nullopt;
    }
    current.handle_ = std::move(handle);
    current.path_ = next;
  }
  return current;
}

bool OutputFolder::adopt(const fs::path& from, const std::string& name, bool replace,
                         std::string& error) const {
  const std::string target = existing(name).value_or(name);
  const native::Moved moved = native::move_into(from, at(), target, replace);
  if (moved == native::Moved::done) return true;
  error = move_error(moved, "cannot move it there");
  return false;
}

OutputFile::OutputFile(const OutputFolder& folder, std::string name, bool replace)
    : folder_(folder), folder_path_(folder.path()), name_(std::move(name)), replace_(replace) {
  if (auto actual = folder_.existing(name_)) {
    name_ = *actual;
    if (native::is_folder(folder_.at(), name_)) {
      error_ = "is a folder";
      return;
    }
    if (!replace_) {
      error_ = exists_message;
      return;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    work_name_ = name_ + "." + native::random_suffix() + ".part";
    const native::Fresh created = native::create_new_file(folder_.at(), work_name_, handle_);
    if (created == native::Fresh::done) return;
    if (created == native::Fresh::failed) break;
  }
  error_ = system_error("cannot create");
  work_name_.clear();
}

OutputFile::~OutputFile() {
  if (committed_ || work_name_.empty()) return;
  handle_.reset();
  native::remove_file(folder_.at(), work_name_);
}

void OutputFile::flush() {
  if (error_.empty() && !native::write(*handle_, buffer_)) error_ = system_error("cannot write");
  buffer_.clear();
}

bool OutputFile::commit() {
  if (!is_open()) return false;
  flush();
  if (!error_.empty()) return false;
  if (!handle_->close()) {
    error_ = system_error("cannot write");
    return false;
  }
  const native::Moved moved = native::rename_in(folder_.at(), work_name_, name_, replace_);
  if (moved != native::Moved::done) {
    error_ = move_error(moved, "cannot move it into place");
    return false;
  }
  committed_ = true;
  return true;
}

void OutputFile::write(Bytes bytes) {
  if (!is_open()) return;
  if (buffer_.size() + bytes.size() > output_buffer_size) flush();
  if (bytes.size() >= output_buffer_size) {
    buffer_.assign(bytes.begin(), bytes.end());
    flush();
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

bool path_lies_within(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  const fs::path relative = native::as_compared(p).lexically_relative(native::as_compared(f));
  return !relative.empty() && *relative.begin() != "..";
}

WorkFolder::WorkFolder(const fs::path& parent) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
  if (ec) {
    error_ = ec.message();
    return;
  }
  native::remove_stale_work_folders(base);
  for (int attempt = 0; attempt < 100; ++attempt) {
    switch (native::make_work_folder(base, path_, lock_, error_)) {
      case native::Fresh::done: track(this); return;
      case native::Fresh::name_taken: continue;
      case native::Fresh::failed: return;
    }
  }
  error_ = "cannot create a work folder in " + shown(base) + ": every name was taken";
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  untrack(this);
  native::unlock_for_removal(*lock_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void remove_live_work_folders() {
  for (WorkFolder* folder : begin_removal()) {
    if (folder->lock_) native::unlock_for_removal(*folder->lock_);
    remove_while_written(folder->path_);
  }
}

bool write_whole_file(const OutputFolder& folder, const std::string& name, Bytes bytes,
                      bool replace, std::string& error) {
  OutputFile file(folder, name, replace);
  file.write(bytes);
  if (file.commit()) return true;
  error = file.error();
  return false;
}

}  // namespace mk::kit
