#include "app/kit/host_files.h"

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

bool write_host_file(const fs::path& path, Bytes bytes, std::string& error) {
  OutputFile file(path);
  file.write(bytes);
  return file.commit(error);
}

}  // namespace mk::kit
