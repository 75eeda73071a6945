#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/kit/kit.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return mk::kit::run_kit(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
