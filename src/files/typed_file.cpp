#include "files/typed_file.h"

#include <algorithm>

#include "platform/io_codes.h"

namespace mk {
namespace {

FileMode current_file_mode = FileMode::read_write;

constexpr unsigned first_wait_ms = 10;

// Whether the entry at `path` has one of `bits`: access_denied then has a reason that no wait
// takes away.
bool refuses_for_good(const std::string& path, std::uint32_t bits) {
  std::uint32_t a = 0;
  return platform().attributes(path, a) == io::ok && (a & bits) != 0;
}

// Calls `attempt` until it gives something else than a held file's code, or the patience is
// spent; waits 10, 20, 40 ... ms in between, on the platform's clock.
template <class Attempt, class ForGood>
int patiently(Attempt attempt, ForGood refused_for_good) {
  int code = attempt();
  unsigned waited = 0;
  for (unsigned wait = first_wait_ms; waited < held_file_patience_ms; wait *= 2) {
    if (code != io::sharing_violation && code != io::access_denied) break;
    if (code == io::access_denied && refused_for_good()) break;
    const unsigned pause = std::min(wait, held_file_patience_ms - waited);
    platform().sleep_ms(pause);
    waited += pause;
    code = attempt();
  }
  return code;
}

OpenMode open_mode_for(FileMode m) {
  switch (m) {
    case FileMode::read_only: return OpenMode::read_only;
    case FileMode::write_only: return OpenMode::write_only;
    case FileMode::read_write: break;
  }
  return OpenMode::read_write;
}

}  // namespace

FileMode file_mode() { return current_file_mode; }
void set_file_mode(FileMode m) { current_file_mode = m; }

TypedFile::~TypedFile() {
  if (is_open()) platform().close_file(handle_);
}

int TypedFile::open_with(const std::string& path, std::size_t record_size, OpenMode mode) {
  if (is_open()) platform().close_file(handle_);
  handle_ = no_handle;
  path_ = path;
  record_size_ = record_size == 0 ? 1 : record_size;
  pos_ = 0;
  FileHandle h = no_handle;
  const int code = platform().open_file(path, mode, h);
  if (code == io::ok) handle_ = h;
  return code;
}

int TypedFile::open(const std::string& path, std::size_t record_size) {
  return open_with(path, record_size, open_mode_for(current_file_mode));
}

int TypedFile::open_renamable(const std::string& path, std::size_t record_size) {
  return open_with(path, record_size, OpenMode::read_renamable);
}

int TypedFile::create(const std::string& path, std::size_t record_size) {
  return open_with(path, record_size, OpenMode::create);
}

int TypedFile::close() {
  if (!is_open()) return io::file_not_open;
  const int code = platform().close_file(handle_);
  handle_ = no_handle;
  return code;
}

void TypedFile::close_silently() {
  if (is_open()) static_cast<void>(close());
}

int TypedFile::flush() {
  if (!is_open()) return io::file_not_open;
  return platform().flush_file(handle_);
}

int TypedFile::seek(std::int64_t record) {
  if (!is_open()) return io::file_not_open;
  if (record < 0) return io::read_past_end;
  const std::uint64_t target = static_cast<std::uint64_t>(record) * record_size_;
  const int code = platform().seek(handle_, target);
  if (code == io::ok) pos_ = target;
  return code;
}

Transfer TypedFile::read_some(std::span<std::uint8_t> buffer) {
  if (!is_open()) return {0, io::file_not_open};
  Transfer t;
  while (t.bytes < buffer.size()) {
    std::size_t done = 0;
    t.code = platform().read(handle_, buffer.data() + t.bytes, buffer.size() - t.bytes, done);
    t.bytes += done;
    pos_ += done;
    if (t.code != io::ok || done == 0) break;  // a failure, or the end of the file
  }
  return t;
}

int TypedFile::read(std::span<std::uint8_t> record) {
  const std::size_t want = record.size() < record_size_ ? record.size() : record_size_;
  const Transfer got = read_some(record.first(want));
  if (got.code != io::ok) return got.code;
  return got.bytes < want ? io::read_past_end : io::ok;
}

Transfer TypedFile::write_some(std::span<const std::uint8_t> bytes) {
  if (!is_open()) return {0, io::file_not_open};
  Transfer t;
  while (t.bytes < bytes.size()) {
    std::size_t done = 0;
    t.code = platform().write(handle_, bytes.data() + t.bytes, bytes.size() - t.bytes, done);
    t.bytes += done;
    pos_ += done;
    if (t.code != io::ok) break;
    if (done == 0) {
      t.code = io::disk_write_error;
      break;
    }
  }
  return t;
}

int TypedFile::write(std::span<const std::uint8_t> record) {
  const std::size_t want = record.size() < record_size_ ? record.size() : record_size_;
  return write_some(record.first(want)).code;
}

RecordCount TypedFile::size() {
  if (!is_open()) return {-1, io::file_not_open};
  std::uint64_t bytes = 0;
  const int code = platform().file_size(handle_, bytes);
  if (code != io::ok) return {-1, code};
  return {static_cast<std::int64_t>(bytes / record_size_), io::ok};
}

bool TypedFile::eof() {
  if (!is_open()) return true;
  std::uint64_t bytes = 0;
  return platform().file_size(handle_, bytes) != io::ok || pos_ >= bytes;
}

bool file_exists(const std::string& path) {
  std::uint32_t a = 0;
  return platform().attributes(path, a) == io::ok && (a & attr::directory) == 0;
}

int erase_file(const std::string& path) { return delete_patiently(path); }

int erase_own_file(const std::string& path) {
  std::uint32_t a = 0;
  int code = io::ok;
  if (platform().attributes(path, a) == io::ok && (a & attr::read_only) != 0)
    code = platform().set_read_only(path, false);
  return last_failure(code, erase_file(path));
}

int delete_patiently(const std::string& path) {
  return patiently([&] { return platform().delete_file(path); },
                   [&] { return refuses_for_good(path, attr::read_only | attr::directory); });
}

int probe_writable_patiently(const std::string& path) {
  return patiently(
      [&] {
        FileHandle h = no_handle;
        const int code = platform().open_file(path, OpenMode::write_only, h);
        if (code == io::ok) platform().close_file(h);
        return code;
      },
      [&] { return refuses_for_good(path, attr::read_only | attr::directory); });
}

int rename_patiently(const std::string& from, const std::string& to) {
  return patiently([&] { return platform().rename_file(from, to); },
                   [&] {
                     return refuses_for_good(from, attr::directory) ||
                            refuses_for_good(to, attr::read_only | attr::directory);
                   });
}

int make_folder(const std::string& path) { return platform().make_folder(path); }

}  // namespace mk
