// Whether a text names one plain file inside a folder, as the Windows file system sees it. Used to
// refuse target paths from outside bytes (a package directory, a backup catalog) that would
// leave their folder or reach a device.
#pragma once

#include <string>
#include <string_view>

#include "text/cp1252.h"

namespace mk {

// Windows opens these as devices in any folder and with any extension: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM1..9 and LPT1..9, the digits ¹ ² ³ of code page 1252 included.
inline bool is_device_name(std::string_view name) {
  std::string base = cp1252_upper(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == device) return true;
  if (base.size() != 4 || !(base.starts_with("COM") || base.starts_with("LPT"))) return false;
  const char d = base[3];
  return (d >= '1' && d <= '9') || d == '\xB9' || d == '\xB2' || d == '\xB3';
}

// Windows drops trailing dots and blanks from a name when it opens a file, so "text.txt." and
// "PP.DAT " name text.txt and PP.DAT there: another spelling of a different file. Outside bytes
// that name files (a package directory, a backup catalog, a checksum list) must not use them.
inline bool windows_aliases_name(std::string_view name) {
  return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

// One name without a folder part: not empty; no '\' or '/'; no ':' (drive letter or stream); no
// control or wildcard character; no dot or blank at the end (Windows strips them, so "..." names
// the folder itself and "text.txt." the file "text.txt", where a POSIX file system keeps two
// files); no device.
inline bool is_plain_file_name(std::string_view name) {
  if (name.empty() || windows_aliases_name(name)) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\\/:<>\"|?*").find(c) != std::string_view::npos) return false;
  }
  return !is_device_name(name);
}

}  // namespace mk
