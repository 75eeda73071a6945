// The host folder behind one drive, walked with Windows name rules: every component is found
// without regard to case (code page 1252 folding), the exact spelling first; host names are UTF-8;
// and no step leaves the drive's folder (a symbolic link that points outside it is refused).
// The one place where the host platform looks names up.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mk::host {

namespace fs = std::filesystem;

// The host name (UTF-8) of the entry of `folder` named `name` (code page 1252) in any case; when
// several host names differ only in case, the exact spelling, else the first in byte order.
std::optional<std::string> find_entry(const fs::path& folder, std::string_view name);

struct Located {
  int code = 0;  // 0; path_not_found when a folder on the way is missing or a file;
                 // access_denied when the way leads out of the drive's folder
  fs::path path;  // the host path; for a missing last entry its folder and the name as given
  bool exists = false;
  bool is_folder = false;
};

// Follows `parts` from the drive folder `root`; every part but the last must be a folder.
Located locate(const fs::path& root, std::span<const std::string> parts);

struct HostEntry {
  std::string name;  // code page 1252; a character it cannot hold becomes '?'
  fs::path path;
  fs::file_status status;
};

// The entries of a folder, links leading outside `root` left out, sorted by upper-case name (as
// NTFS returns them) so that every run lists them in the same order.
std::vector<HostEntry> list_folder(const fs::path& root, const fs::path& folder);

}  // namespace mk::host
