#include "package/medium_check.h"

#include <algorithm>
#include <vector>

#include "files/typed_file.h"
#include "formats/product_files.h"
#include "platform/io_codes.h"
#include "text/cp1252.h"

namespace mk {

void MediumCheck::load(const std::string& source_dir) {
  const std::string path = source_dir + std::string(checksum_list_name);
  // Only a medium without the entry has no list: one that cannot be opened (a folder of that
  // name, a file the system refuses) cannot vouch for anything, and the medium is damaged.
  std::uint32_t attributes = 0;
  const int found = platform().attributes(path, attributes);
  if (found == io::file_not_found || found == io::path_not_found) return;
  const std::string name(checksum_list_name);
  TypedFile file;
  const FileMode mode = file_mode();
  set_file_mode(FileMode::read_only);
  int code = file.open(path, 1);
  set_file_mode(mode);
  std::vector<std::uint8_t> bytes;
  if (code == io::ok) {
    const RecordCount size = file.size();
    code = size.code;
    // One byte more than the limit, so that a list above it is refused, not cut.
    if (code == io::ok && size.records >= 0) {
      bytes.resize(static_cast<std::size_t>(
          std::min<std::int64_t>(size.records, checksum_list_size_limit + 1)));
      const Transfer got = file.read_some(bytes);
      code = got.code;
      if (code == io::ok && got.bytes < bytes.size()) code = io::read_past_end;
    }
  }
  file.close_silently();
  if (code != io::ok) return damage(name, code);
  auto decoded = decode_checksum_list(bytes);
  if (!decoded) return damage(name, io::ok);
  list_ = std::move(decoded).value();
}

bool MediumCheck::listed(std::string_view name) const {
  return list_ && list_->find(cp1252_to_utf8(name)) != nullptr;
}

void MediumCheck::require_listed(std::string_view name) {
  if (list_ && !listed(name)) damage(name, io::ok);
}

void MediumCheck::read_whole(std::string_view name, const Sha256Digest& digest) {
  if (!list_) return;
  const ChecksumEntry* entry = list_->find(cp1252_to_utf8(name));
  if (entry && entry->digest != digest) damage(name, io::ok);
}

void MediumCheck::unreadable(std::string_view name, int code) {
  if (listed(name)) damage(name, code);
}

std::vector<std::string> files_the_setup_reads(
    const std::function<bool(const std::string& name)>& present) {
  std::vector<std::string> names;
  const auto take = [&](std::string_view name) {
    const bool there = present(std::string(name));
    if (there) names.emplace_back(name);
    return there;
  };
  take(package_data_name);
  take(package_directory_name);
  for (std::string_view manual : manual_names) take(manual);
  // The set's data file is read only beside its catalog.
  const std::string set(initial_set_name);
  if (take(set + ".W01")) take(set + ".001");
  return names;
}

void MediumCheck::damage(std::string_view name, int code) {
  if (damaged_) return;
  damaged_ = true;
  damaged_file_ = std::string(name);
  damage_code_ = code;
}

}  // namespace mk
