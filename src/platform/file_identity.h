// What tells one file of a system from every other, whatever path leads to it, and the rule of
// Platform::same_file on top of it for the platforms that ask the system (host/ and win32/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/io_codes.h"

namespace mk {

struct FileIdentity {
  std::uint64_t volume = 0;  // the device, or the volume's serial number
  std::uint64_t file = 0;    // the inode, or the file index on the volume
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Platform::same_file for a platform that knows each path's identity: identity_of(path, out)
// gives 0 with nullopt for a path that names nothing, and any other code for a path that cannot
// be asked; the first such code is the answer.
template <class IdentityOf>
int same_file_by_identity(const std::string& a, const std::string& b, bool& out,
                          IdentityOf identity_of) {
  out = false;
  std::optional<FileIdentity> first;
  std::optional<FileIdentity> second;
  if (const int code = identity_of(a, first); code != io::ok) return code;
  if (const int code = identity_of(b, second); code != io::ok) return code;
  out = first && second && *first == *second;
  return io::ok;
}

}  // namespace mk
