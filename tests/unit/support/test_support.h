// Helpers shared by the unit tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mk::test {

// A fresh, empty folder for one test, removed again when the test ends. It lies under
// $MK_TEST_TMP when that is set (the build folder), else under the system's temporary folder.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& p);
void write_file_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> bytes_of(const std::string& s);

// The windows and message boxes that a setup log names, in order, as "window <form>" (the
// message windows by the form that shows them) and "msgbox".
std::vector<std::string> windows_in_setup_log(std::string_view log);

}  // namespace mk::test
