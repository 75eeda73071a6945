#include "ui/win32/relay.h"

namespace mk::ui::win32 {
namespace {

std::exception_ptr kept;

}  // namespace

void keep_exception(std::exception_ptr e) noexcept {
  if (!kept) kept = std::move(e);
  PostQuitMessage(0);
}

bool exception_kept() noexcept { return static_cast<bool>(kept); }

void rethrow_kept() {
  if (!kept) return;
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  std::exception_ptr e = std::move(kept);
  kept = nullptr;
  std::rethrow_exception(e);
}

}  // namespace mk::ui::win32
