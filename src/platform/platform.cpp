#include "platform/platform.h"

#include <cstdlib>

namespace mk {
namespace {
Platform* current_platform = nullptr;
}

Platform& platform() {
  if (!current_platform) std::abort();  // a program or test that forgot set_platform
  return *current_platform;
}

void set_platform(Platform* p) { current_platform = p; }

}  // namespace mk
