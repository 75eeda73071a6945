// Unit extract: installs the program files of the installation package (package_format.h) onto
// the current drive, the manuals and the initial data set, all or nothing.
//
// The whole package is checked before the first file is written: a directory outside the format
// or without a named entry 1 (after which the environment starts), a target path that would
// leave the target drive's tree, a block longer than the block buffer or a data file that ends
// before its last announced block is reported, and nothing is written. The check reads only the
// blocks' lengths. Then every file is written under its work name (package/program_update.h);
// the environment starts from the new catalog once entry 1 is written. When the source folder
// holds the checksum list, every file read from the medium is hashed on the way
// (package/medium_check.h). Only when everything is written and the medium is sound are the
// files put in place together; any failure before leaves the previous installation as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/product_files.h"
#include "package/file_copy.h"
#include "ui/form.h"

namespace mk {

// The step under way, shown in the error message when it fails.
enum class InstallStep : std::uint16_t {
  open_data = 1,        // "d_meraD.dat" cannot be opened
  open_directory = 2,   // "d_meraD.000" cannot be opened
  read_directory = 3,   // its 1891-byte record cannot be read
  read_block = 4,       // a block cannot be read, or is longer than 16384 bytes
  write_block = 5,      // a block cannot be written
  create_file = 6,      // a program file cannot be created, or put in place
  check_directory = 7,  // the directory is outside the format, has no entry 1 or names an
                        // unsafe target path or a work name of the update
  check_medium = 8,     // the medium is damaged: a file the checksum list names differs from
                        // it or cannot be read, or the list itself is malformed
};


// "Probleme bei der Installation;Fehler :" step "/" code, the entry's name appended without a
// separator, " Bitte wenden Sie sich an TELUMA". Step 4 reports code 100 for data that ends
// early, the platform's code for a failed read and 0 for a block longer than 16384 bytes; step 7
// reports 0; step 8 names the damaged file of the medium, with 0 for a digest that differs or
// a malformed list, or the code of the read that failed.
std::string installation_error_text(InstallStep step, int code, std::string_view entry_name);

// What extract_package came to: ok when every program file is in place and the environment
// started. A failure has been logged and shown in the extraction's message box, which
// installation_error_text(*step, code, entry) gives; without a step, the environment start
// failed and showed its own message.
struct ExtractOutcome {
  bool ok = false;
  std::optional<InstallStep> step;
  int code = 0;
  std::string entry;
};

// Reads source_dir's package and installs its files; status_line is the main window's Label5.
// First completes an update or a restore that a previous run left after its commit record.
[[nodiscard]] ExtractOutcome extract_package(ui::Label& status_line);

// Copies one file byte for byte when the current drive has the source's size + 4096 bytes free;
// ok() on success, else the failure's I/O result. The paths are used whole (a path the platform
// refuses fails the copy). When source and target are one file, however spelled, nothing is
// copied and the file stays as it is (ok()). A copy that fails after the target was created
// removes the incomplete target again.
CopyResult copy_file(std::string_view source, std::string_view target);

}  // namespace mk
