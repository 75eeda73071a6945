// Host folders as the program's drives, for the commands that run the program's own file code
// (backup create and restore, and the restore check of medium verify). Each mapping gives a
// Windows path of the program's view ("C:\WMERAKOND\BUCH", "D:\") a host folder; a path outside
// every mapping does not exist for the program, and "." or ".." never lead out of one. Below it
// lies the system's platform: the host platform (its drive letters each mapped to one folder,
// with Windows name rules) or the Win32 platform (the folders' own Windows paths).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace mk::kit {

class DriveMap {
 public:
  // Installs the mapped platform as the program's platform while the map lives.
  DriveMap();
  ~DriveMap();
  DriveMap(const DriveMap&) = delete;
  DriveMap& operator=(const DriveMap&) = delete;

  // Gives `prefix` (a Windows path with a drive letter, code page 1252) the host folder, which
  // is made when missing. False with `error` when the folder cannot be made or used.
  bool map(std::string_view prefix, const std::filesystem::path& folder, std::string& error);
  // Makes a mapped path the program's current directory; false when it is not mapped.
  bool set_current(std::string_view path);

 private:
  class MappedPlatform;
  std::unique_ptr<MappedPlatform> platform_;
};

}  // namespace mk::kit
