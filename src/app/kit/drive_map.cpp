#include "app/kit/drive_map.h"

#include "platform/io_codes.h"

namespace mk::kit {

DriveMap::DriveMap() { set_platform(&host_); }

DriveMap::~DriveMap() { set_platform(nullptr); }

bool DriveMap::map(char letter, const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "cannot create the folder" + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  host_.map_drive(letter, folder);
  return true;
}

std::string io_code_text(int code) {
  const char* what = nullptr;
  switch (code) {
    case io::file_not_found: what = "file not found"; break;
    case io::path_not_found: what = "path not found"; break;
    case io::access_denied: what = "access denied"; break;
    case io::write_protected: what = "medium write-protected"; break;
    case io::not_ready: what = "drive not ready"; break;
    case io::sharing_violation: what = "file in use"; break;
    case io::disk_full: what = "disk full"; break;
    case io::invalid_name: what = "invalid name"; break;
    case io::read_past_end: what = "read past the end of the file"; break;
    case io::disk_write_error: what = "short write"; break;
    case io::medium_error: what = "medium error"; break;
    default: what = "I/O error"; break;
  }
  return std::string(what) + " (" + std::to_string(code) + ")";
}

int make_parent_folders(std::string_view file_path) {
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  // Each separator that ends a component ends a folder on the way ("\A\\B\f": \A, \A\\B).
  for (std::size_t p = 1; p < file_path.size(); ++p) {
    if (!is_separator(file_path[p]) || is_separator(file_path[p - 1])) continue;
    const int code = platform().make_folder(std::string(file_path.substr(0, p)));
    if (code != io::ok && code != io::already_exists) return code;
  }
  return io::ok;
}

}  // namespace mk::kit
