// What each system's half of the kit's host file access (host_files_posix.cpp,
// host_files_win32.cpp) gives the half they share (host_files.cpp). Private to the three files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mk::kit {

class NativeHandle;

namespace native {

// Moves the file's position; false (with the system's error pending) when it cannot.
bool seek(NativeHandle& file, std::uint64_t position);

// Six letters or digits that make a work name unlikely to be taken.
std::string random_suffix();

// A work folder's name: this and six random letters or digits.
inline constexpr std::string_view work_folder_prefix = ".merakon-kit-";

inline constexpr std::string_view exists_message = "exists; give --force to replace it";

}  // namespace native
}  // namespace mk::kit
