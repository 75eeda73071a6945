#include "app/kit/host_files.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace mk::kit {
namespace {

std::string system_reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

}  // namespace

std::optional<std::vector<std::uint8_t>> read_host_file(const fs::path& path, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    error = "is a folder, not a file";
    return std::nullopt;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open: " + system_reason();
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) {
    error = "cannot read: " + system_reason();
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> read_host_prefix(const fs::path& path, std::size_t limit,
                                                          std::uint64_t& size, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = fs::exists(path, ec) ? "is not a file" : "missing";
    return std::nullopt;
  }
  size = fs::file_size(path, ec);
  errno = 0;
  HostFileSource source(path);
  std::vector<std::uint8_t> bytes(limit);
  std::size_t got = 0;
  while (got < limit) {
    const std::size_t n = source.read(MutableBytes(bytes).subspan(got));
    if (n == 0) break;
    got += n;
  }
  if (!source.is_open() || source.failed()) {
    error = "cannot read: " + system_reason();
    return std::nullopt;
  }
  bytes.resize(got);
  return bytes;
}

std::size_t HostFileSource::read(MutableBytes out) {
  if (!in_ || out.empty()) return 0;
  in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<std::size_t>(in_.gcount());
}

OutputFile::OutputFile(fs::path path)
    : path_(std::move(path)), temporary_(path_.string() + ".part") {
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  out_.close();
  std::error_code ec;
  fs::remove(temporary_, ec);
}

void OutputFile::write(Bytes bytes) {
  out_.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

bool OutputFile::commit(std::string& error) {
  errno = 0;
  if (!out_.is_open()) {
    error = "cannot create: " + system_reason();
    return false;
  }
  out_.close();
  if (out_.fail()) {
    error = "cannot write: " + system_reason();
    return false;
  }
  std::error_code ec;
  fs::rename(temporary_, path_, ec);
  if (ec) {
    error = "cannot write: " + ec.message();
    return false;
  }
  committed_ = true;
  return true;
}

ScratchFolder::ScratchFolder() {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "merakon-kit-XXXXXX").string();
  if (!ec && mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

bool write_host_file(const fs::path& path, Bytes bytes, std::string& error) {
  OutputFile file(path);
  file.write(bytes);
  return file.commit(error);
}

}  // namespace mk::kit
