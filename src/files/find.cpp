#include "files/find.h"

#include "platform/io_codes.h"
#include "text/cp1252.h"

namespace mk {
namespace {

bool admitted(const DirEntry& e, std::uint32_t excluded) { return (e.attributes & excluded) == 0; }

void take(SearchRec& r, const DirEntry& e) {
  r.name = e.name;
  r.attributes = e.attributes;
  r.modified = e.modified;
  r.size = e.size;
}

// Moves on from an entry that is not admitted to the next one that is.
int skip_excluded(SearchRec& r, DirEntry& e, int code) {
  while (code == io::ok && !admitted(e, r.excluded)) code = platform().find_next(r.handle, e);
  if (code == io::ok) take(r, e);
  return code;
}

}  // namespace

int find_first(const std::string& pattern, std::uint32_t attributes, SearchRec& r) {
  r.excluded = ~attributes & (attr::hidden | attr::system | attr::volume | attr::directory);
  DirEntry e;
  const int code = platform().find_first(pattern, r.handle, e);
  if (code != io::ok) {
    r.handle = no_handle;
    return code;
  }
  const int result = skip_excluded(r, e, code);
  if (result != io::ok) find_close(r);
  return result;
}

int find_next(SearchRec& r) {
  if (r.handle == no_handle) return io::no_more_files;
  DirEntry e;
  return skip_excluded(r, e, platform().find_next(r.handle, e));
}

void find_close(SearchRec& r) {
  if (r.handle != no_handle) platform().find_close(r.handle);
  r.handle = no_handle;
}

}  // namespace mk

namespace mk {

std::string drives_with_root_entry(const std::string& upper_name, std::size_t limit) {
  std::string letters;
  for (char letter = 'C'; letter <= 'Z' && letters.size() < limit; ++letter) {
    platform().silence_error_boxes();
    SearchRec entry;
    for (int code = find_first(std::string{letter, ':', '\\'} + upper_name, attr::directory, entry);
         code == io::ok; code = find_next(entry)) {
      if (cp1252_upper(entry.name) == upper_name && letters.size() < limit) {
        letters += letter;
        break;
      }
    }
    find_close(entry);
  }
  return letters;
}

}  // namespace mk
