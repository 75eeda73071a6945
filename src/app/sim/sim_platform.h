// The sim's platform: the host platform, except that time and sound belong to the headless user
// interface. The tick counter is the backend's virtual clock, so that waits and timers pass
// instantly and in step; a beep is recorded in the transcript and lets its time pass.
#pragma once

#include <functional>

#include "platform/forwarding_platform.h"
#include "platform/host/host_platform.h"
#include "ui/headless/headless_backend.h"

namespace mk::sim {

class SimPlatform final : public ForwardingPlatform {
 public:
  // before_exit runs when the program ends the process itself: it writes the transcript out and
  // gives the status to end with.
  SimPlatform(HostPlatform& host, ui::headless::HeadlessBackend& ui,
              std::function<int(int code)> before_exit)
      : ForwardingPlatform(host), ui_(ui), before_exit_(std::move(before_exit)) {}

  std::uint32_t tick_count() override { return ui_.tick_count(); }
  void sleep_ms(unsigned ms) override { ui_.let_time_pass(ms); }
  void beep(unsigned frequency, unsigned duration_ms) override {
    ui_.record_tone(frequency, duration_ms);
  }
  [[noreturn]] void exit_process(int code) override {
    ForwardingPlatform::exit_process(before_exit_ ? before_exit_(code) : code);
  }

 private:
  ui::headless::HeadlessBackend& ui_;
  std::function<int(int code)> before_exit_;
};

}  // namespace mk::sim
