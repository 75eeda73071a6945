// A host platform with drives C and D mapped to fresh folders, installed as the platform of the
// test; helpers to lay out host files behind the platform's back and to read them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/find.h"
#include "files/typed_file.h"
#include "platform/host/host_platform.h"
#include "platform/io_codes.h"
#include "test_support.h"

namespace mk::test {

class HostFixture : public ::testing::Test {
 protected:
  HostFixture() {
    std::filesystem::create_directories(c_);
    std::filesystem::create_directories(d_);
    host.map_drive('C', c_);
    host.map_drive('D', d_);
    host.set_mutex_folder(tmp / "mutex");
    set_platform(&host);
  }
  ~HostFixture() override {
    set_platform(nullptr);
    set_file_mode(FileMode::read_write);
  }

  // Host-side files, below the folder of drive C or D ("c/..." or "d/...").
  std::filesystem::path on_host(const std::string& relative) const { return tmp / relative; }
  void put(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories(on_host(relative).parent_path());
    write_file_bytes(on_host(relative), bytes_of(content));
  }
  std::string host_text(const std::string& relative) const {
    const std::vector<std::uint8_t> b = read_file_bytes(on_host(relative));
    return {b.begin(), b.end()};
  }

  // Through the platform: the whole content of a file, or "<code>" when it cannot be opened.
  std::string text_of(const std::string& path) {
    FileHandle f = no_handle;
    if (const int code = host.open_file(path, OpenMode::read_only, f); code != io::ok)
      return "<" + std::to_string(code) + ">";
    std::string text(4096, '\0');
    std::size_t done = 0;
    host.read(f, text.data(), text.size(), done);
    host.close_file(f);
    text.resize(done);
    return text;
  }
  int write_text(const std::string& path, const std::string& text) {
    FileHandle f = no_handle;
    if (const int code = host.open_file(path, OpenMode::create, f); code != io::ok) return code;
    std::size_t done = 0;
    const int code = host.write(f, text.data(), text.size(), done);
    host.close_file(f);
    return code;
  }
  // The names a search through files/find.h yields, in the order found.
  std::vector<std::string> found(const std::string& pattern, std::uint32_t attributes,
                                 int* first_code = nullptr) {
    std::vector<std::string> names;
    SearchRec r;
    int code = find_first(pattern, attributes, r);
    if (first_code) *first_code = code;
    while (code == io::ok) {
      names.push_back(r.name);
      code = find_next(r);
    }
    find_close(r);
    return names;
  }

  TempDir tmp;
  HostPlatform host;

 private:
  std::filesystem::path c_ = tmp / "c";
  std::filesystem::path d_ = tmp / "d";
};

}  // namespace mk::test
