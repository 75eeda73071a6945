#include "package/file_copy.h"

#include <array>
#include <optional>
#include <span>

#include "package/extract.h"
#include "platform/platform.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"

namespace mk {
namespace {

constexpr std::int64_t copy_space_margin = 4096;

// Whether source and target are one file (a setup started from the installation folder itself):
// creating the target would empty the source. nullopt when the platform cannot tell.
std::optional<bool> one_file(const std::string& source, const std::string& target) {
  bool same = false;
  const int code = platform().same_file(source, target, same);
  if (code != io::ok) {
    shared.io_status = code;
    return std::nullopt;
  }
  return same;
}

// Streams source into target, hashing what it reads; false when a read fails (unreadable: its
// code) or a write falls short.
bool copy_contents(TypedFile& source, TypedFile& target, OptionalHash& hash, int& unreadable) {
  static std::array<std::uint8_t, stream_piece_size> buffer;
  for (;;) {
    const auto [got, read_code] = source.read_some(buffer);
    shared.io_status = read_code;
    if (shared.io_status != io::ok) {
      unreadable = shared.io_status;
      return false;
    }
    if (got == 0) return true;
    hash.update(std::span(buffer).first(got));
    const Transfer written = target.write_some(std::span(buffer).first(got));
    shared.io_status = written.code;
    if (written.bytes < got) return false;
  }
}

}  // namespace

bool open_copy_source(TypedFile& file, const std::string& path) {
  const FileMode mode = file_mode();
  set_file_mode(FileMode::read_only);
  shared.io_status = file.open(path, 1);
  set_file_mode(mode);
  return shared.io_status == io::ok;
}

CopyResult copy_checked(const std::string& source_name, const std::string& target_name,
                        const std::string& write_to, OptionalHash& hash) {
  CopyResult result;
  const bool staged = write_to != target_name;
  TypedFile source;
  if (!open_copy_source(source, source_name)) {
    result.unreadable = shared.io_status;
    result.failure = shared.io_status;
    return result;
  }

  // The file is where it is to be already: copying it onto itself would only empty it.
  const std::optional<bool> same = one_file(source_name, target_name);
  result.same = same.value_or(false);
  if (!same) result.failure = shared.io_status;
  if (!same || *same) {
    source.close_silently();
    return result;
  }

  // The space is that of the current drive, also for a target on another drive.
  const std::int64_t size = source.size().records;
  if (size < 0 || platform().free_bytes(0) < size + copy_space_margin) {
    result.failure = io::disk_full;
    source.close_silently();
    return result;
  }

  TypedFile target;
  shared.io_status = target.create(write_to, 1);
  if (shared.io_status != io::ok) {
    result.failure = shared.io_status;
    return result;
  }

  bool copied = copy_contents(source, target, hash, result.unreadable);
  if (copied && staged) {
    shared.io_status = target.flush();
    copied = shared.io_status == io::ok;
  }
  result.bytes = written_bytes(target);
  // What is written is judged above; a failing close changes nothing of it.
  target.close_silently();
  source.close_silently();
  if (!copied) {
    result.failure = shared.io_status;
    // An incomplete copy would pass for the document (or the initial data set) it is not.
    static_cast<void>(erase_file(write_to));
    return result;
  }
  result.written = true;
  return result;
}

// The paths are used whole: cut, they would name other files than the ones tested and copied.
bool copy_file(std::string_view source_path, std::string_view target_path) {
  const std::string target(target_path);
  OptionalHash no_hash(false);
  const std::string source(source_path);
  const CopyResult copied = copy_checked(source, target, target, no_hash);
  if (copied.written) setup_log::file_copied({target, copied.bytes});
  if (!copied.written && !copied.same) setup_log::copy_failed(source, target, copied.failure);
  return copied.written || copied.same;
}

}  // namespace mk
