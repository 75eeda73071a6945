// Replacing a group of live files by new ones, all or nothing, with renames only: the restore
// swaps the data files of a set this way (backup/data_swap.h), the update the program files, the
// manuals and the initial data set (package/program_update.h).
//
// Before a swap every new file lies complete under its staged name beside its place, written
// through to the medium. Then:
//   1. the commit record is written and flushed: from now on the new files are to win;
//   2. file by file, the live file moves to its kept name and the staged one takes its place;
//   3. the commit record is removed, then the kept files.
// A failure in step 2 takes every step back, newest first, and removes the commit record: the
// live files are as they were. A stop in step 2 (a kill, a power loss) leaves the commit record:
// the next start completes the swap from it (roll_forward) and then removes every work file.
// Without a commit record the live files are the ones that count and work files are leftovers.
// Each rename returns only when it is on the medium (Platform::rename_file), and waits for a file
// that another program holds for a moment (rename_patiently). Work files are the swap's own:
// a read-only one goes all the same (the old version of a read-only file, moved aside, keeps
// the bit), and a kept name that an earlier run left is removed before a live file takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/endian.h"

namespace mk {

// What becomes of a file that cannot be put in place.
enum class WhenStuck : std::uint8_t {
  fail,            // the whole swap fails and is taken back
  skip_if_in_use,  // held by another program (sharing_violation): it keeps its live version
  skip,            // whatever the reason: it keeps its live version
};

struct SwapFile {
  std::string live;    // where the file belongs
  std::string staged;  // the complete new file, on the same drive
  std::string kept;    // where the live file waits until the swap is through
  WhenStuck when_stuck = WhenStuck::fail;
  // Files of one group other than 0 (a pair that belongs together) are skipped together: when
  // one of them is stuck, those of the group already in place go back.
  int group = 0;
};

inline constexpr std::size_t no_file = static_cast<std::size_t>(-1);

struct SwapPlan {
  std::vector<SwapFile> files;  // in the order they are put in place
  // The last file's live version leaves before any other file is touched, so that its presence
  // tells that the group is whole (the restore's STAMM.DAT). It must not be skippable.
  bool last_leaves_first = false;
};

struct SwapOutcome {
  int code = 0;                // 0, or the I/O result that stopped the swap
  std::size_t failed = no_file;  // the file it stopped at; no_file for the commit record
  // False when the steps could not all be taken back either: the commit record stays, and the
  // next start completes the swap (the staged files must stay for it).
  bool taken_back = true;
  std::vector<std::size_t> skipped;  // files left as they were (WhenStuck), each with its code
  std::vector<int> skip_codes;

  bool ok() const { return code == 0; }
  bool placed(std::size_t file) const;
};

// Steps 1 to 3 for files whose staged versions are complete. On success every staged file is in
// place or, skipped, removed; on a failure taken back, the staged files are left to the caller.
SwapOutcome swap_files(const SwapPlan& plan, const std::string& record_path, Bytes record);

// Completes a swap whose commit record was found whole, with the plan that record stands for:
// every staged file still there goes to its place (with last_leaves_first, the last file's live
// version aside first); a skippable file that is stuck keeps its live version, and so does the
// rest of its group. Returns 0 or the I/O result that stopped it. The
// commit record and the work files are the caller's to remove afterwards.
int roll_forward(const SwapPlan& plan);

// The commit record, when it lies whole at `path`: exactly `size` bytes. nullopt when there is
// none, it has another size or cannot be read.
std::optional<std::vector<std::uint8_t>> read_commit_record(const std::string& path,
                                                            std::size_t size);

}  // namespace mk
