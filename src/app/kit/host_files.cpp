// The parts of the kit's host file access that are the same on every system.
#include "app/kit/host_files.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "app/kit/host_files_native.h"
#include "text/cp1252.h"

namespace mk::kit {
namespace {

constexpr std::size_t output_buffer_size = 256 * 1024;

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

// The registry of live work folders. Made once and never destroyed, so that an interrupt during
// the program's exit still finds it whole.
struct LiveWorkFolders {
  std::mutex mutex;
  std::vector<WorkFolder*> folders;
};

LiveWorkFolders& live_work_folders() {
  static auto* live = new LiveWorkFolders;
  return *live;
}

std::atomic<bool> removal_started{false};

// The folder that ShownAs renames in messages, and its name there.
thread_local std::optional<std::pair<fs::path, fs::path>> shown_alias;

}  // namespace

void native::track(WorkFolder* folder) {
  LiveWorkFolders& live = live_work_folders();
  const std::lock_guard lock(live.mutex);
  live.folders.push_back(folder);
}

void native::untrack(WorkFolder* folder) {
  LiveWorkFolders& live = live_work_folders();
  const std::lock_guard lock(live.mutex);
  std::erase(live.folders, folder);
}

std::vector<WorkFolder*> native::begin_removal() {
  removal_started = true;
  LiveWorkFolders& live = live_work_folders();
  live.mutex.lock();  // for good: the process ends after the removal
  return live.folders;
}

bool native::removal_begun() { return removal_started; }

void native::remove_while_written(const fs::path& folder) {
  // The process goes on writing until it ends: a file it creates while the folder's entries are
  // removed keeps the folder from going, and the next pass takes it.
  for (int pass = 0; pass < 100; ++pass) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!fs::exists(fs::symlink_status(folder, ec))) return;
  }
}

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

bool write_whole_file(const OutputFolder& folder, const std::string& name, Bytes bytes,
                      bool replace, std::string& error) {
  OutputFile file(folder, name, replace);
  file.write(bytes);
  if (file.commit()) return true;
  error = file.error();
  return false;
}

}  // namespace mk::kit
