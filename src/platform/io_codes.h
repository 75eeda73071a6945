// I/O result codes. File operations report these numbers, never exceptions: the Windows error
// codes for what the operating system reports, and the runtime's own codes for what the typed-file
// layer decides (a read past the end, a short write, a file that is not open).
#pragma once

namespace mk::io {

inline constexpr int ok = 0;
inline constexpr int file_not_found = 2;
inline constexpr int path_not_found = 3;
inline constexpr int too_many_open_files = 4;
inline constexpr int access_denied = 5;
inline constexpr int invalid_handle = 6;
inline constexpr int not_same_device = 17;  // a rename to another drive
inline constexpr int no_more_files = 18;
inline constexpr int write_protected = 19;
inline constexpr int not_ready = 21;
inline constexpr int sharing_violation = 32;  // the file is in use by another program
inline constexpr int already_exists = 183;    // a folder that is created again
inline constexpr int disk_full = 112;
inline constexpr int invalid_name = 123;
inline constexpr int negative_seek = 131;    // a position beyond what a file offset can hold
inline constexpr int not_a_folder = 267;     // a file where a folder was named (change directory)
inline constexpr int read_past_end = 100;     // typed file: fewer bytes than a record left
inline constexpr int disk_write_error = 101;  // typed file: fewer bytes written than asked
inline constexpr int file_not_open = 103;
inline constexpr int medium_error = 162;      // a hardware failure of the medium

}  // namespace mk::io
