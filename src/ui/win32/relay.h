// Keeps C++ exceptions from crossing the system's frames. Every window procedure and callback of
// the backend runs its body through `guarded`: an exception is kept here and a quit message ends
// whatever message loop is running (ours, a message box's, a window move's). Our own loops and
// the backend's entry points call `rethrow_kept` once the system call has returned, so the
// exception carries on unwinding in C++ frames only, out of nested modal runs to the entry point.
#pragma once

#include <windows.h>

#include <exception>
#include <utility>

namespace mk::ui::win32 {

// Keeps the exception (the first one wins until it is rethrown) and posts a quit message.
void keep_exception(std::exception_ptr e) noexcept;
bool exception_kept() noexcept;
// Rethrows a kept exception and removes the quit message that was posted for it.
void rethrow_kept();

template <class Body>
LRESULT guarded(LRESULT fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    keep_exception(std::current_exception());
    return fallback;
  }
}

}  // namespace mk::ui::win32
