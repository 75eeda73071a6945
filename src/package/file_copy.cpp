#include "package/file_copy.h"

#include <array>
#include <span>

#include "package/extract.h"
#include "platform/platform.h"
#include "runtime/setup_log.h"

namespace mk {
namespace {

constexpr std::int64_t copy_space_margin = 4096;

// Streams source into target, hashing what it reads: 0, or the code of the read that failed
// (kept in unreadable as well) or of the write that fell short.
int copy_contents(TypedFile& source, TypedFile& target, OptionalHash& hash, int& unreadable) {
  static std::array<std::uint8_t, stream_piece_size> buffer;
  for (;;) {
    const auto [got, read_code] = source.read_some(buffer);
    if (read_code != io::ok) {
      unreadable = read_code;
      return read_code;
    }
    if (got == 0) return io::ok;
    hash.update(std::span(buffer).first(got));
    const Transfer written = target.write_some(std::span(buffer).first(got));
    if (written.bytes < got) return written.code;
  }
}

}  // namespace

int open_copy_source(TypedFile& file, const std::string& path) {
  const FileMode mode = file_mode();
  set_file_mode(FileMode::read_only);
  const int code = file.open(path, 1);
  set_file_mode(mode);
  return code;
}

CopyResult copy_checked(const std::string& source_name, const std::string& target_name,
                        const std::string& write_to, OptionalHash& hash) {
  CopyResult result;
  const bool staged = write_to != target_name;
  TypedFile source;
  if (const int code = open_copy_source(source, source_name); code != io::ok) {
    result.unreadable = code;
    result.failure = code;
    return result;
  }

  // Whether source and target are one file (a setup started from the installation folder
  // itself): the file is where it is to be already, and creating the target would empty it.
  bool same = false;
  if (const int code = platform().same_file(source_name, target_name, same);
      code != io::ok || same) {
    result.same = code == io::ok;
    result.failure = code;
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
  if (const int code = target.create(write_to, 1); code != io::ok) {
    result.failure = code;
    return result;
  }

  int code = copy_contents(source, target, hash, result.unreadable);
  if (code == io::ok && staged) code = target.flush();
  result.bytes = written_bytes(target);
  target.close_silently();
  source.close_silently();
  if (code != io::ok) {
    result.failure = code;
    // An incomplete copy would pass for the document (or the initial data set) it is not.
    static_cast<void>(erase_file(write_to));
    return result;
  }
  result.written = true;
  return result;
}

// The paths are used whole: cut, they would name other files than the ones tested and copied.
CopyResult copy_file(std::string_view source_path, std::string_view target_path) {
  const std::string target(target_path);
  OptionalHash no_hash(false);
  const std::string source(source_path);
  const CopyResult copied = copy_checked(source, target, target, no_hash);
  if (copied.written) setup_log::file_copied({target, copied.bytes});
  if (!copied.ok()) setup_log::copy_failed(source, target, copied.failure);
  return copied;
}

}  // namespace mk
