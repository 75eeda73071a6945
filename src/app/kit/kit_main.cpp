#include <iostream>
#include <string>
#include <vector>

#include "app/kit/host_files.h"
#include "app/kit/kit.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

// The words as Windows gives them (UTF-16), in UTF-8 for the kit; its output is UTF-8 as well.
extern "C" int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  mk::kit::remove_work_folders_on_interrupt();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, word.data(), n, nullptr, nullptr);
    args.push_back(std::move(word));
  }
  SetConsoleOutputCP(CP_UTF8);
  return mk::kit::run_kit(args, std::cout, std::cerr, _isatty(_fileno(stderr)) != 0);
}
#else
#include <unistd.h>

int main(int argc, char** argv) {
  // First, before any thread exists: every thread inherits the blocked signals.
  mk::kit::remove_work_folders_on_interrupt();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return mk::kit::run_kit(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
#endif
