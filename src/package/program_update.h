// How the setup replaces an installation: every file it installs (the program files of the
// package, the manuals, the initial data set on drive C) is first written under a work name
// beside its place and flushed; only when all of them are complete and the medium has proved
// sound are they put in place together with files/file_swap.h. A failure, a kill or a power loss
// before the commit record leaves the old installation as it was; after it, the next setup run
// completes the new one (finish_interrupted_update).
//
// Work names, in the folder of the file they stand for (kk: two digits):
//   ~MKNkk.TMP  the new file: package entry kk (01..30), manual 31..34 in the order of
//               manual_names, 35 and 36 the initial data set's .W01 and .001
//   ~MKAkk.TMP  the file it replaces, kept until the swap is through
//   \WMERAKOND\~MKN00.TMP  the commit record: the package's directory record, from which the
//               plan of the swap follows
// No package entry may bear such a name (is_update_work_name).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_swap.h"
#include "formats/package_format.h"

namespace mk {

inline constexpr std::size_t first_manual_number = package_entry_limit + 1;       // 31
inline constexpr std::size_t initial_set_number = first_manual_number + 4;        // 35: .W01
inline constexpr std::size_t update_file_count = initial_set_number + 1;          // 36: .001

// The live path of each file an update may install: the package's entries (empty for a gap or
// an unused entry), the manuals in the installation folder, the initial set on drive C.
std::vector<std::string> update_targets(const PackageDirectory& directory);
std::string staged_update_path(std::string_view target, std::size_t number);
std::string update_commit_record_path();
// Whether the last component of a path is one of the work names above (any case).
bool is_update_work_name(std::string_view path);

// The swap of the files marked in `staged` (by number, 1-based; index 0 unused), in the order of
// their numbers: a package entry that names a ".pdf" keeps its old version while it is in use,
// a manual whenever it cannot be put in place, the initial set's two files together.
SwapPlan update_plan(const PackageDirectory& directory, const std::vector<bool>& staged);

// Whether the live file of a package entry (`live`, its target) can be replaced when the staged
// files are put in place: checked at the entry's turn, so that a file another program holds stops the run
// there, at its own entry, as it would if it were written in place. 0 when there is no such file,
// when it is a read-only one (the installation's own, moved aside all the same), and for a ".pdf"
// that is held (it keeps its old version); otherwise the code that opening it for writing gives,
// after the wait for a file held for a moment: 32 in use, 5 a folder at its name.
int live_file_replaceable(const std::string& live);

// Puts the staged files in place (swap_files with the directory record as the commit record).
SwapOutcome commit_update(const PackageDirectory& directory, const std::vector<bool>& staged);

// Removes the work files an update over `directory` may have left.
void remove_update_work_files(const PackageDirectory& directory);

// At the start of a setup run on the current drive: a whole commit record completes the update
// it stands for, then it and every work file of that update go. Without one, the work files
// that a run stopped before its commit left in the setup's folders go. 0, or the I/O result that
// kept the update from being completed (the record then stays for the next run).
int finish_interrupted_update();

}  // namespace mk
