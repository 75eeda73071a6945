#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace mk::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("MK_TEST_TMP");
  fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path() / "mk-tests";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  // The process in the name: test programs of several builds may share one MK_TEST_TMP (/dev/shm)
  // at the same time, and each removes its folder before it starts.
  path_ = root / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::uint8_t> read_file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::string> windows_in_setup_log(std::string_view log) {
  static const std::vector<std::pair<std::string_view, std::string>> message_windows = {
      {"Meldung ", "window Tinfofrm"},        {"Fehlermeldung ", "window Tinfofrm"},
      {"Hinweisfenster ", "window Tinfofrm"}, {"Frage ", "window Tfragefrm"},
      {"Hilfe, ", "window Thilfefrm"},        {"Meldungsfeld: ", "msgbox"},
  };
  constexpr std::size_t time_width = 10;  // "13:05:09  "
  std::vector<std::string> named;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = std::min(log.find("\r\n", at), log.size());
    const std::string_view line = log.substr(at, end - at);
    at = end + 2;
    if (line.size() < time_width) continue;
    const std::string_view text = line.substr(time_width);
    if (text.starts_with("Fenster ") && text.ends_with(")")) {
      const std::size_t form = text.rfind(" (") + 2;
      named.push_back("window " + std::string(text.substr(form, text.size() - 1 - form)));
      continue;
    }
    for (const auto& [start, as] : message_windows)
      if (text.starts_with(start)) named.push_back(as);
  }
  return named;
}

}  // namespace mk::test
