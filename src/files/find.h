// Directory search in the runtime's manner: plain files are always found; folders, hidden and
// system entries (and volume labels) only when their attribute bit is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace mk {

struct SearchRec {
  std::string name;
  std::uint32_t attributes = 0;
  FileTime modified = 0;
  std::uint64_t size = 0;

  SearchHandle handle = no_handle;
  std::uint32_t excluded = 0;
};

// 0 when an entry was found (in `r`); otherwise the code of the search (2 nothing matched,
// 3 no such folder, 18 every match was excluded, 21 drive not ready, ...).
int find_first(const std::string& pattern, std::uint32_t attributes, SearchRec& r);
int find_next(SearchRec& r);  // 18 (no_more_files) at the end
void find_close(SearchRec& r);

}  // namespace mk

namespace mk {

// The drives C..Z whose root holds an entry (folder or plain file, not hidden or system) of the
// given upper-case name, in letter order and at most `limit` of them. The probing is silent: the
// system's error boxes are off, and the failed searches of empty drives are no failure.
std::string drives_with_root_entry(const std::string& upper_name, std::size_t limit);

}  // namespace mk
