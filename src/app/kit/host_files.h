// Plain host files for the kit: whole-file reads, a byte source over a file, and outputs that
// appear under their name only when complete (written beside it, then renamed), so that a refused
// or failed run never leaves half a package or catalog behind. Names inside the formats are code
// page 1252; host names are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "package/package_format.h"

namespace mk::kit {

namespace fs = std::filesystem;

// The file's bytes, or nullopt with `error` saying why ("cannot open: No such file ...").
std::optional<std::vector<std::uint8_t>> read_host_file(const fs::path& path, std::string& error);

// At most the first `limit` bytes of a file (a record a decoder reads from its start), and the
// file's whole size; nullopt with `error` when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_host_prefix(const fs::path& path, std::size_t limit,
                                                          std::uint64_t& size, std::string& error);

// The path as the user sees it in messages.
inline std::string shown(const fs::path& path) { return path.string(); }

class HostFileSource final : public ByteSource {
 public:
  explicit HostFileSource(const fs::path& path) : in_(path, std::ios::binary) {}
  bool is_open() const { return in_.is_open(); }
  // Whether a read failed for another reason than the end of the file.
  bool failed() const { return in_.bad(); }
  std::size_t read(MutableBytes out) override;

 private:
  std::ifstream in_;
};

class OutputFile {
 public:
  explicit OutputFile(fs::path path);
  ~OutputFile();  // removes the unfinished file unless commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return out_.is_open(); }
  void write(Bytes bytes);
  // Closes the file and gives it its name; false (with `error`) when anything failed.
  bool commit(std::string& error);
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  fs::path temporary_;
  std::ofstream out_;
  bool committed_ = false;
};

// A fresh folder of its own in the system's temporary folder, removed with all it holds.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes a whole file through an OutputFile.
bool write_host_file(const fs::path& path, Bytes bytes, std::string& error);

}  // namespace mk::kit
