#include "app/kit/drive_map.h"

#include <algorithm>
#include <vector>

#include "app/kit/host_files.h"
#include "platform/forwarding_platform.h"
#include "platform/io_codes.h"
#include "platform/win_path.h"
#include "text/cp1252.h"
#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#else
#include "platform/host/host_platform.h"
#endif

namespace mk::kit {
namespace {

#ifdef _WIN32
using SystemPlatform = Win32Platform;
#else
using SystemPlatform = HostPlatform;
#endif

bool same_prefix(const winpath::FullPath& prefix, const winpath::FullPath& path) {
  if (prefix.drive != path.drive || prefix.parts.size() > path.parts.size()) return false;
  for (std::size_t i = 0; i < prefix.parts.size(); ++i)
    if (!equal_ignoring_case(prefix.parts[i], path.parts[i])) return false;
  return true;
}

}  // namespace

// Translates every path of the program's view onto the system platform and hands the rest on.
class DriveMap::MappedPlatform final : public ForwardingPlatform {
 public:
  MappedPlatform() : ForwardingPlatform(system_) {}

  bool map(std::string_view prefix, const std::filesystem::path& folder, std::string& error);
  bool set_current(std::string_view path);

  int open_file(const std::string& path, OpenMode mode, FileHandle& out) override {
    std::string p;
    if (const int code = translate(path, p); code != io::ok) return code;
    return inner().open_file(p, mode, out);
  }
  int delete_file(const std::string& path) override {
    std::string p;
    if (const int code = translate(path, p); code != io::ok) return code;
    return inner().delete_file(p);
  }
  int rename_file(const std::string& from, const std::string& to) override {
    std::string f, t;
    if (const int code = translate(from, f); code != io::ok) return code;
    if (const int code = translate(to, t); code != io::ok) return code;
    return inner().rename_file(f, t);
  }
  int make_folder(const std::string& path) override {
    std::string p;
    if (const int code = translate(path, p); code != io::ok) return code;
    return inner().make_folder(p);
  }
  int attributes(const std::string& path, std::uint32_t& out) override {
    std::string p;
    if (const int code = translate(path, p); code != io::ok) return code;
    return inner().attributes(p, out);
  }
  int find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) override {
    std::string p;
    if (const int code = translate(pattern, p, true); code != io::ok) return code;
    return inner().find_first(p, out, entry);
  }
  std::string current_directory() override { return winpath::to_text(current_); }
  int set_current_directory(const std::string& path) override {
    return set_current(path) ? io::ok : io::path_not_found;
  }
  std::int64_t free_bytes(int drive_number) override {
    const char drive =
        drive_number == 0 ? current_.drive : static_cast<char>('A' + drive_number - 1);
    for (const auto& m : mappings_)
      if (m.view.drive == drive) return inner().free_bytes(m.system_drive - 'A' + 1);
    return -1;
  }

 private:
  struct Mapping {
    winpath::FullPath view;  // the program's path
    std::string system;      // the system platform's path of the folder, no trailing "\"
    char system_drive = 0;
  };

  int translate(const std::string& path, std::string& out, bool pattern = false) const;

  SystemPlatform system_;
  std::vector<Mapping> mappings_;  // the longest prefix first
  winpath::FullPath current_{'C', {}};
  char next_letter_ = 'A';
};

int DriveMap::MappedPlatform::translate(const std::string& path, std::string& out,
                                        bool pattern) const {
  winpath::ParsedPath parsed;
  if (const int code = winpath::parse(path, parsed, pattern); code != io::ok) return code;
  const char drive = winpath::drive_of(parsed, current_.drive);
  const std::vector<std::string> no_parts;
  const auto full =
      winpath::make_full(parsed, drive, drive == current_.drive ? current_.parts : no_parts);
  for (const auto& m : mappings_) {
    if (!same_prefix(m.view, full)) continue;
    out = m.system;
    for (std::size_t i = m.view.parts.size(); i < full.parts.size(); ++i)
      out += "\\" + full.parts[i];
    if (m.view.parts.size() == full.parts.size() && out.size() == 2) out += "\\";
    return io::ok;
  }
  return io::path_not_found;
}

bool DriveMap::MappedPlatform::map(std::string_view prefix, const std::filesystem::path& folder,
                                   std::string& error) {
  winpath::ParsedPath parsed;
  if (winpath::parse(prefix, parsed) != io::ok || parsed.drive == 0) {
    error = "no drive path: " + std::string(prefix);
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "cannot create the folder" + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  Mapping m{winpath::make_full(parsed, parsed.drive, {}), {}, 0};
#ifdef _WIN32
  // The Win32 platform takes code page 1252 paths with a drive letter.
  bool lossless = true;
  const auto absolute = std::filesystem::absolute(folder, ec);
  m.system = utf8_to_cp1252(utf8_path(absolute.lexically_normal()), &lossless);
  while (m.system.size() > 3 && m.system.back() == '\\') m.system.pop_back();
  if (!lossless || m.system.size() < 2 || m.system[1] != ':') {
    error = "the folder's path must be on a drive letter and in code page 1252";
    return false;
  }
  if (m.system.size() == 3) m.system.pop_back();
  m.system_drive = cp1252_upper(m.system[0]);
#else
  if (next_letter_ > 'Z') {
    error = "too many folders";
    return false;
  }
  m.system_drive = next_letter_++;
  system_.map_drive(m.system_drive, folder);
  m.system = std::string{m.system_drive, ':'};
#endif
  mappings_.push_back(std::move(m));
  std::stable_sort(mappings_.begin(), mappings_.end(), [](const Mapping& a, const Mapping& b) {
    return a.view.parts.size() > b.view.parts.size();
  });
  return true;
}

bool DriveMap::MappedPlatform::set_current(std::string_view path) {
  std::string system_path;
  std::uint32_t attributes = 0;
  if (translate(std::string(path), system_path) != io::ok ||
      inner().attributes(system_path, attributes) != io::ok || !(attributes & attr::directory))
    return false;
  winpath::ParsedPath parsed;
  if (winpath::parse(path, parsed) != io::ok) return false;
  const char drive = winpath::drive_of(parsed, current_.drive);
  current_ = winpath::make_full(
      parsed, drive, drive == current_.drive ? current_.parts : std::vector<std::string>{});
  return true;
}

DriveMap::DriveMap() : platform_(std::make_unique<MappedPlatform>()) {
  set_platform(platform_.get());
}

DriveMap::~DriveMap() { set_platform(nullptr); }

bool DriveMap::map(std::string_view prefix, const std::filesystem::path& folder,
                   std::string& error) {
  return platform_->map(prefix, folder, error);
}

bool DriveMap::set_current(std::string_view path) { return platform_->set_current(path); }

}  // namespace mk::kit
