#include "package/medium_check.h"

#include <algorithm>
#include <vector>

#include "base/cp1252.h"
#include "base/typed_file.h"
#include "platform/io_codes.h"

namespace mk {

void MediumCheck::load(const std::string& source_dir) {
  const std::string path = source_dir + std::string(checksum_list_name);
  if (!file_exists(path)) {
    clear_io_result();
    return;
  }
  const std::string name(checksum_list_name);
  TypedFile file;
  const FileMode mode = file_mode();
  set_file_mode(FileMode::read_only);
  file.open(path, 1);
  set_file_mode(mode);
  int code = io_result();
  std::vector<std::uint8_t> bytes;
  if (code == io::ok) {
    const std::int64_t size = file.size();
    code = io_result();
    // One byte more than the limit, so that a list above it is refused, not cut.
    if (code == io::ok && size >= 0) {
      bytes.resize(static_cast<std::size_t>(
          std::min<std::int64_t>(size, checksum_list_size_limit + 1)));
      const std::size_t got = file.read_some(bytes);
      code = io_result();
      if (code == io::ok && got < bytes.size()) code = io::read_past_end;
    }
  }
  if (file.is_open()) file.close();
  clear_io_result();
  if (code != io::ok) return damage(name, code);
  auto decoded = decode_checksum_list(bytes);
  if (!decoded) return damage(name, io::ok);
  list_ = std::move(decoded).value();
}

bool MediumCheck::listed(std::string_view name) const {
  return list_ && list_->find(cp1252_to_utf8(name)) != nullptr;
}

void MediumCheck::read_whole(std::string_view name, const Sha256Digest& digest) {
  if (!list_) return;
  const ChecksumEntry* entry = list_->find(cp1252_to_utf8(name));
  if (entry && entry->digest != digest) damage(name, io::ok);
}

void MediumCheck::unreadable(std::string_view name, int code) {
  if (listed(name)) damage(name, code);
}

void MediumCheck::damage(std::string_view name, int code) {
  if (damaged_) return;
  damaged_ = true;
  damaged_file_ = std::string(name);
  damage_code_ = code;
}

}  // namespace mk
