#include "files/typed_file.h"

#include <algorithm>

#include "platform/io_codes.h"

namespace mk {
namespace {

int pending_io = 0;
FileMode current_file_mode = FileMode::read_write;

void report(int code) {
  if (code != io::ok) pending_io = code;
}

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

int io_result() {
  const int code = pending_io;
  pending_io = 0;
  return code;
}
void clear_io_result() { pending_io = 0; }
void set_io_result(int code) { report(code); }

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
  report(code);
  return code;
}

void TypedFile::open(const std::string& path, std::size_t record_size) {
  open_with(path, record_size, open_mode_for(current_file_mode));
}

void TypedFile::open_renamable(const std::string& path, std::size_t record_size) {
  open_with(path, record_size, OpenMode::read_renamable);
}

void TypedFile::create(const std::string& path, std::size_t record_size) {
  open_with(path, record_size, OpenMode::create);
}

void TypedFile::close() {
  if (!is_open()) {
    report(io::file_not_open);
    return;
  }
  report(platform().close_file(handle_));
  handle_ = no_handle;
}

void TypedFile::flush() {
  if (!is_open()) return report(io::file_not_open);
  report(platform().flush_file(handle_));
}

void TypedFile::seek(std::int64_t record) {
  if (!is_open()) return report(io::file_not_open);
  if (record < 0) return report(io::read_past_end);
  const std::uint64_t target = static_cast<std::uint64_t>(record) * record_size_;
  const int code = platform().seek(handle_, target);
  if (code == io::ok) pos_ = target;
  report(code);
}

std::size_t TypedFile::read_some(std::span<std::uint8_t> buffer) {
  if (!is_open()) {
    report(io::file_not_open);
    return 0;
  }
  std::size_t total = 0;
  while (total < buffer.size()) {
    std::size_t done = 0;
    const int code = platform().read(handle_, buffer.data() + total, buffer.size() - total, done);
    total += done;
    pos_ += done;
    if (code != io::ok) {
      report(code);
      break;
    }
    if (done == 0) break;  // end of file
  }
  return total;
}

void TypedFile::read(std::span<std::uint8_t> record) {
  const std::size_t want = record.size() < record_size_ ? record.size() : record_size_;
  const int before = pending_io;
  pending_io = 0;
  const std::size_t got = read_some(record.first(want));
  const int failure = pending_io;
  pending_io = before;
  if (failure != io::ok) return report(failure);
  if (got < want && is_open()) report(io::read_past_end);
}

std::size_t TypedFile::write_some(std::span<const std::uint8_t> bytes) {
  if (!is_open()) {
    report(io::file_not_open);
    return 0;
  }
  std::size_t total = 0;
  while (total < bytes.size()) {
    std::size_t done = 0;
    const int code = platform().write(handle_, bytes.data() + total, bytes.size() - total, done);
    total += done;
    pos_ += done;
    if (code != io::ok) {
      report(code);
      break;
    }
    if (done == 0) {
      report(io::disk_write_error);
      break;
    }
  }
  return total;
}

void TypedFile::write(std::span<const std::uint8_t> record) {
  const std::size_t want = record.size() < record_size_ ? record.size() : record_size_;
  write_some(record.first(want));
}

std::int64_t TypedFile::size() {
  if (!is_open()) {
    report(io::file_not_open);
    return -1;
  }
  std::uint64_t bytes = 0;
  const int code = platform().file_size(handle_, bytes);
  if (code != io::ok) {
    report(code);
    return -1;
  }
  return static_cast<std::int64_t>(bytes / record_size_);
}

bool TypedFile::eof() {
  if (!is_open()) {
    report(io::file_not_open);
    return true;
  }
  std::uint64_t bytes = 0;
  const int code = platform().file_size(handle_, bytes);
  report(code);
  return code != io::ok || pos_ >= bytes;
}

bool file_exists(const std::string& path) {
  std::uint32_t a = 0;
  return platform().attributes(path, a) == io::ok && (a & attr::directory) == 0;
}

void erase_file(const std::string& path) { report(delete_patiently(path)); }

void erase_own_file(const std::string& path) {
  std::uint32_t a = 0;
  if (platform().attributes(path, a) == io::ok && (a & attr::read_only) != 0)
    report(platform().set_read_only(path, false));
  erase_file(path);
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

void make_folder(const std::string& path) { report(platform().make_folder(path)); }

}  // namespace mk
