// Host folders as drives of the program's own platform layer, for the commands that run the
// program's file code (package extract, backup create and restore): Windows name rules,
// case-insensitive lookup of every component, and no path that leads out of a folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host/host_platform.h"

namespace mk::kit {

// Installs a HostPlatform as the program's platform while it lives.
class DriveMap {
 public:
  DriveMap();
  ~DriveMap();
  DriveMap(const DriveMap&) = delete;
  DriveMap& operator=(const DriveMap&) = delete;

  // Maps letter to folder (created when missing); false when the folder cannot be made.
  bool map(char letter, const std::filesystem::path& folder, std::string& error);
  HostPlatform& host() { return host_; }

 private:
  HostPlatform host_;
};

// "file not found (2)" and the like, for messages.
std::string io_code_text(int code);

// Creates the folders on the way to a file (its path relative to a drive root, "\" or "/"
// separators), one by one; an existing folder is fine. Returns 0 or the failing I/O code.
int make_parent_folders(std::string_view file_path);

}  // namespace mk::kit
