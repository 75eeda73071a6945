// Calling the model's event handlers, for the model's own files.
#pragma once

#include <functional>
#include <utility>

namespace mk::ui {

// Calls an event handler through a copy, so that a handler may rebind its own event safely.
template <class Signature, class... Args>
void fire(const std::function<Signature>& handler, Args&&... args) {
  if (!handler) return;
  auto call = handler;
  call(std::forward<Args>(args)...);
}

}  // namespace mk::ui
