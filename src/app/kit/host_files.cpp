// The parts of the kit's host file access that are the same on every system.
#include "app/kit/host_files.h"

#include <random>

#include "app/kit/host_files_native.h"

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
  return shown(path.filename()).starts_with(native::work_folder_prefix);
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

WorkFolder::~WorkFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

fs::path host_path(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string shown(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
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
