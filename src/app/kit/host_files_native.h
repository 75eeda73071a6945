// What each system's half of the kit's host file access (host_files_posix.cpp,
// host_files_win32.cpp) gives the half they share (host_files.cpp). Private to the three files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mk::kit {

class NativeHandle;
class WorkFolder;

namespace native {

// Moves the file's position; false (with the system's error pending) when it cannot.
bool seek(NativeHandle& file, std::uint64_t position);

// Six letters or digits that make a work name unlikely to be taken.
std::string random_suffix();

// A work folder's name: this and six random letters or digits.
inline constexpr std::string_view work_folder_prefix = ".merakon-kit-";

inline constexpr std::string_view exists_message = "exists; give --force to replace it";

// The registry of the process's live work folders: a folder is tracked from the moment it is
// locked until its removal begins. Once begin_removal() has been called (on an interrupt), the
// registry stays locked: untrack() and track() wait for the end of the process.
void track(WorkFolder* folder);
void untrack(WorkFolder* folder);
std::vector<WorkFolder*> begin_removal();
// Whether begin_removal() has been called: no output folder is opened (made) any more, so that
// nothing makes a removed work folder again.
bool removal_begun();
// Removes a work folder that the rest of the process may still be writing into.
void remove_while_written(const std::filesystem::path& folder);

// work_folder_prefix and six letters or digits: a name that only WorkFolder gives.
bool is_work_folder_name(std::string_view name);

}  // namespace native
}  // namespace mk::kit
