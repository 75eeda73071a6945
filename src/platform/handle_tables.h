// The handles a platform hands out for open files and directory searches, and the rules Windows
// applies between the open handles of one process: readers share everything, a writer only
// reading; a file is not deleted or renamed while a handle holds it (a read_renamable one
// follows the rename and reads on after the delete); nothing replaces a file that is open.
// A platform keeps in its File what it needs of its storage (a descriptor, a node).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win_path.h"

namespace mk {

// What every handle numbering of one platform draws from: files, searches and mutexes never
// share a number.
class HandleNumbers {
 public:
  std::intptr_t take() { return next_++; }

 private:
  std::intptr_t next_ = 1;
};

// What the sharing rules compare open files by: the upper-case full path.
std::string sharing_key(const winpath::FullPath& full);

// The part of an open file every platform keeps alike.
struct OpenFileState {
  std::string key;  // sharing_key; empty once the file was deleted under a read_renamable handle
  bool readable = false;
  bool writable = false;
  bool renamable = false;  // OpenMode::read_renamable
  std::uint64_t position = 0;

  OpenFileState() = default;
  OpenFileState(OpenMode mode, std::string file_key)
      : key(std::move(file_key)),
        readable(mode != OpenMode::write_only),
        writable(opens_for_writing(mode)),
        renamable(mode == OpenMode::read_renamable) {}
};

// The open files of a platform; File derives from OpenFileState.
template <class File>
class OpenFiles {
 public:
  FileHandle add(HandleNumbers& numbers, File file) {
    const FileHandle f = numbers.take();
    files_.emplace(f, std::move(file));
    return f;
  }
  File* find(FileHandle f) {
    const auto it = files_.find(f);
    return it == files_.end() ? nullptr : &it->second;
  }
  bool erase(FileHandle f) { return files_.erase(f) != 0; }
  std::size_t size() const { return files_.size(); }
  void clear() { files_.clear(); }
  auto begin() { return files_.begin(); }
  auto end() { return files_.end(); }

  // The sharing rules, each for a file named by its key.
  bool blocks_open(const std::string& key, OpenMode mode) const {
    return opens_for_writing(mode) && open(key, true);
  }
  bool blocks_delete(const std::string& key) const { return held(key); }
  bool blocks_rename(const std::string& from, const std::string& to) const {
    return held(from) || open(to, false);
  }
  // What a delete or a rename does to the handles on the file.
  void deleted(const std::string& key) { rekey(key, {}); }
  void renamed(const std::string& from, const std::string& to) { rekey(from, to); }

 private:
  bool open(const std::string& key, bool for_writing) const {
    for (const auto& [handle, file] : files_)
      if (file.key == key && (file.writable || !for_writing)) return true;
    return false;
  }
  bool held(const std::string& key) const {
    for (const auto& [handle, file] : files_)
      if (file.key == key && !file.renamable) return true;
    return false;
  }
  void rekey(const std::string& from, const std::string& to) {
    for (auto& [handle, file] : files_)
      if (file.key == from) file.key = to;
  }

  std::map<FileHandle, File> files_;
};

// The directory searches of a platform: each is the list of entries its find_first gathered.
class Searches {
 public:
  // file_not_found when `entries` is empty; else the first entry and a handle for the rest.
  int start(HandleNumbers& numbers, std::vector<DirEntry> entries, SearchHandle& out,
            DirEntry& first);
  int next(SearchHandle s, DirEntry& entry);  // no_more_files at the end
  void close(SearchHandle s) { searches_.erase(s); }
  std::size_t size() const { return searches_.size(); }
  void clear() { searches_.clear(); }

 private:
  struct Search {
    std::vector<DirEntry> entries;
    std::size_t next = 0;
  };
  std::map<SearchHandle, Search> searches_;
};

}  // namespace mk
