/*
 * Builds the upper-case keys the sharing rules compare, and runs directory searches. start keeps
 * the gathered entries under a fresh handle and returns the first one, and each next call returns
 * the following entry until no_more_files.
 */
#include "platform/handle_tables.h"

#include "platform/io_codes.h"
#include "text/cp1252.h"

namespace mk {

std::string sharing_key(const winpath::FullPath& full) {
  return cp1252_upper(winpath::to_text(full));
}

int Searches::start(HandleNumbers& numbers, std::vector<DirEntry> entries, SearchHandle& out,
                    DirEntry& first) {
  out = no_handle;
  if (entries.empty()) return io::file_not_found;
  first = entries[0];
  out = numbers.take();
  searches_[out] = Search{std::move(entries), 1};
  return io::ok;
}

int Searches::next(SearchHandle s, DirEntry& entry) {
  const auto it = searches_.find(s);
  if (it == searches_.end()) return io::invalid_handle;
  Search& search = it->second;
  if (search.next >= search.entries.size()) return io::no_more_files;
  entry = search.entries[search.next++];
  return io::ok;
}

}  // namespace mk
